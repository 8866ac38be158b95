#ifndef PARKLINK_CLI_SECRETPROMPT_H
#define PARKLINK_CLI_SECRETPROMPT_H

#include <QString>

// Ctrl-C (or SIGTERM, SIGHUP) while the prompt waited; the terminal is as
// it was before the prompt.
struct PromptCancelled {
};

// Asks on the terminal without echoing what is typed. False when standard
// input is not a terminal; throws PromptCancelled when interrupted.
bool readSecret(const QString &prompt, QString *secret);

// The APN password from PARKLINK_APN_PASSWORD or, when that is unset, from
// the terminal. Throws UsageError when the variable is set but empty, which
// is a mistake in the environment rather than a wish to be asked, and when
// nothing is typed at the prompt: an empty password is never written.
bool readApnPassword(const QString &prompt, QString *secret);

#endif // PARKLINK_CLI_SECRETPROMPT_H
