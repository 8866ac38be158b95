#ifndef PARKLINK_OPTIONS_H
#define PARKLINK_OPTIONS_H

#include <QString>
#include <QStringList>

// Labels for the small numbers stored in parameter and status blocks. A
// device field stores the entry number; Helper::getItem turns it into text.

// Read once at start-up from PARKLINK_DEFAULT_PASSWORD; the factory value
// when that variable is unset.
extern const QString DEFAULT_PASSWORD;
extern const QString DEFAULT_NUMBER;
extern const QStringList AIR_RATES;
extern const QStringList BAUD_RATES;
extern const QStringList BAUD_RATES_EXT;
extern const QStringList STOP_BITS;
extern const QStringList PARITIES;
extern const QStringList DATA_BITS;
extern const QStringList INTERFACE_NAMES;
extern const QStringList HARDWARE_INTERFACES;
extern const QStringList MESSAGE_SOURCES;
extern const QStringList LOCK_ALARMS;
extern const QStringList NODE_FAULTS;
extern const QStringList SERVER_MODES;
extern const QStringList NODE_WORK_TYPES;
extern const QStringList NODE_WORK_SUBTYPES;
extern const QStringList STATION_WORK_MODES;
extern const QStringList FREQUENCIES;
extern const QStringList FREQUENCIES_SHORT;
extern const QString FORWARD_INTERFACE_TITLE;
extern const QStringList FORWARD_INTERFACES;
extern const QString FORWARD_TYPE_TITLE;
extern const QStringList FORWARD_TYPES;
extern const QString AUX_FUNCTION_TITLE;
extern const QStringList AUX_FUNCTIONS;
extern const QStringList RJ45_ERRORS;
extern const QStringList MODEM_ERRORS;
extern const QStringList CHANNEL_NAMES;

#endif // PARKLINK_OPTIONS_H
