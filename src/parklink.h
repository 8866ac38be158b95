#ifndef PARKLINK_PARKLINK_H
#define PARKLINK_PARKLINK_H

// Umbrella header: every public header of the library.

#include "core/common/helper.h"
#include "core/common/options.h"
#include "core/protocol/protocolparser.h"

#endif // PARKLINK_PARKLINK_H
