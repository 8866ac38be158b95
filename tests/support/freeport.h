#ifndef PARKLINK_TESTS_FREEPORT_H
#define PARKLINK_TESTS_FREEPORT_H

#include <QtGlobal>

// A TCP port on 127.0.0.1 that nobody listened on a moment ago, for a
// peer that must be told its port before it starts; 0 if none was found.
quint16 freePort();

#endif // PARKLINK_TESTS_FREEPORT_H
