#ifndef PARKLINK_CLI_SECRETPROMPT_H
#define PARKLINK_CLI_SECRETPROMPT_H

#include <QString>

// Asks on the terminal without echoing what is typed. False when standard
// input is not a terminal.
bool readSecret(const QString &prompt, QString *secret);

#endif // PARKLINK_CLI_SECRETPROMPT_H
