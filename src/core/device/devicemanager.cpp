/*
 * Keeps one hash table per device kind, and every look-up goes through lookUp(). lookUp()
 * upper-cases the ID and creates the object the first time that ID is asked for.
 */
#include "core/device/devicemanager.h"

#include "core/device/dtu.h"
#include "core/device/node.h"
#include "core/device/station.h"

namespace {

// The one object of a kind for the ID, created with its defaults on first
// look-up.
template <typename Kind>
Device *lookUp(QHash<QString, Device *> &table, const QString &id)
{
    const QString key = id.toUpper();
    // operator[] inserts a null slot for a new key, and the reference lets the new object be
    // stored there without a second look-up. The objects get no parent and are never freed.
    Device *&device = table[key];
    if (!device) {
        device = new Kind;
        device->id = key;
    }
    return device;
}

} // namespace

DeviceManager::DeviceManager() = default;

Device *DeviceManager::getStation(QString id)
{
    if (id.isEmpty())
        id = QStringLiteral("0000");
    Q_ASSERT(id.length() == 4);
    return lookUp<Station>(stations, id);
}

Device *DeviceManager::getNode(QString id)
{
    Q_ASSERT(id.length() == 6);
    return lookUp<Node>(nodes, id);
}

Device *DeviceManager::getDtu(QString id)
{
    Q_ASSERT(id.length() == 6);
    return lookUp<Dtu>(dtus, id);
}
