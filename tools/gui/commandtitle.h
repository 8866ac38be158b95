#ifndef PARKLINK_GUI_COMMANDTITLE_H
#define PARKLINK_GUI_COMMANDTITLE_H

#include <QString>

#include "core/protocol/protocolparser.h"

struct CommandRequest;

// A command as the window names it to the person, in the window's
// language: "Read the parameters of station 1234", with the command's
// further words (fields, register range, file) after a colon.
QString commandTitle(const CommandRequest &request);
// A device kind as the window names it: "station", "node", "DTU".
QString kindTitle(DeviceType kind);

#endif // PARKLINK_GUI_COMMANDTITLE_H
