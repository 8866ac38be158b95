#include "connection/ktabstractconnection.h"

KTAbstractConnection::KTAbstractConnection(QObject *parent)
    : QObject(parent)
{
}

KTAbstractConnection::~KTAbstractConnection() = default;
