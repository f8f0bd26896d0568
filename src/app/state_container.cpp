#include "app/state_container.h"

#include "core/util/error.h"

namespace loomtide {

StateContainer::StateContainer(ContainerOverrides overrides)
    : m_time(overrides.time ? overrides.time : &systemTime()),
      m_ui(overrides.uiServices),
      m_launchArguments(std::move(overrides.launchArguments))
{
    if (!m_ui) throw Error(QStringLiteral("uiServices not initialized"));
    m_networkLog = std::make_unique<NetworkLogNotifier>(*m_time);
}

StateContainer::~StateContainer() = default;

}  // namespace loomtide
