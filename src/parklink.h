#ifndef PARKLINK_PARKLINK_H
#define PARKLINK_PARKLINK_H

/// \file
/// Umbrella header: every public header of the library.

#include <parklink/connection/ktabstractconnection.h>
#include <parklink/connection/ktconnectionmanager.h>
#include <parklink/connection/ktframecutter.h>
#include <parklink/connection/ktserialport.h>
#include <parklink/connection/ktstationresponder.h>
#include <parklink/connection/kttcpclient.h>
#include <parklink/connection/kttcpserver.h>
#include <parklink/connection/ktudpclient.h>
#include <parklink/core/common/helper.h>
#include <parklink/core/common/options.h>
#include <parklink/core/device/device.h>
#include <parklink/core/device/devicemanager.h>
#include <parklink/core/device/dtu.h>
#include <parklink/core/device/node.h>
#include <parklink/core/device/nodeinfo.h>
#include <parklink/core/device/station.h>
#include <parklink/core/protocol/bytereader.h>
#include <parklink/core/protocol/frameformat.h>
#include <parklink/core/protocol/functioncode.h>
#include <parklink/core/protocol/protocolparser.h>
#include <parklink/core/protocol/relay.h>
#include <parklink/core/task/basetask.h>
#include <parklink/core/task/changeidtask.h>
#include <parklink/core/task/node/correctparkstatetask.h>
#include <parklink/core/task/node/sleep433task.h>
#include <parklink/core/task/node/wakeup433task.h>
#include <parklink/core/task/readcachetask.h>
#include <parklink/core/task/readstatetask.h>
#include <parklink/core/task/readtask.h>
#include <parklink/core/task/restarttask.h>
#include <parklink/core/task/scanidtask.h>
#include <parklink/core/task/station/clearstatetask.h>
#include <parklink/core/task/station/getnetsleeptask.h>
#include <parklink/core/task/station/getnodeinfotask.h>
#include <parklink/core/task/station/readapntask.h>
#include <parklink/core/task/station/scanfrequencytask.h>
#include <parklink/core/task/station/setnetsleeptask.h>
#include <parklink/core/task/station/writeapntask.h>
#include <parklink/core/task/tasktimings.h>
#include <parklink/core/task/upgrade2task.h>
#include <parklink/core/task/upgradenotifytask.h>
#include <parklink/core/task/upgradetask.h>
#include <parklink/core/task/writecachetask.h>
#include <parklink/core/task/writetask.h>
#include <parklink/core/task/zivavovada.h>

#endif // PARKLINK_PARKLINK_H
