#include "RestoreEchoes.h"

RestoreEchoes::Restoring::Restoring (RestoreEchoes& owner) noexcept
    : echoes (owner)
{
    echoes.restoring.store (true);
}

RestoreEchoes::Restoring::~Restoring()
{
    echoes.restoring.store (false);
}

void RestoreEchoes::Restoring::recordValue (size_t parameterIndex, float value) noexcept
{
    if (parameterIndex < numParameters)
        echoes.restoredValues[parameterIndex].store (value);
}

void RestoreEchoes::Restoring::finish() noexcept
{
    // After the values: a window that sees the count moved on compares with this restore's values, never the last.
    ++echoes.restoreCount;
}

//==============================================================================
RestoreEchoes::MessageThreadFilter::MessageThreadFilter (const RestoreEchoes& restoresToWatch) noexcept
    : echoes (restoresToWatch)
{
    restoresSeenByParameter.fill (echoes.restoreCount.load());
}

bool RestoreEchoes::MessageThreadFilter::isEchoOfRestore (size_t parameterIndex, float value) noexcept
{
    if (echoes.restoring.load())
        return true;

    if (parameterIndex >= numParameters)
        return false;

    const auto restores = echoes.restoreCount.load();

    // Only the first change after a restore can be its late arrival: a later one that returns the control to the
    // restored value is the user's or the host's.
    if (restoresSeenByParameter[parameterIndex] == restores)
        return false;

    restoresSeenByParameter[parameterIndex] = restores;
    return value == echoes.restoredValues[parameterIndex].load();
}

RestoreEchoes::MessageThreadFilter::Mark RestoreEchoes::MessageThreadFilter::mark() const noexcept
{
    return echoes.restoreCount.load();
}

bool RestoreEchoes::MessageThreadFilter::restoredSince (Mark earlier) const noexcept
{
    return echoes.restoreCount.load() != earlier;
}
