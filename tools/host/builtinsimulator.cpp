/*
 * Keeps one process-wide simulator factory in a function-local static; create() calls it, or
 * returns nullptr while none is installed.
 */
#include "builtinsimulator.h"

namespace {

BuiltinSimulator::Factory &installedFactory()
{
    static BuiltinSimulator::Factory factory;
    return factory;
}

} // namespace

void BuiltinSimulator::setFactory(Factory factory)
{
    installedFactory() = std::move(factory);
}

std::unique_ptr<BuiltinSimulator> BuiltinSimulator::create()
{
    const Factory &factory = installedFactory();
    return factory ? factory() : nullptr;
}
