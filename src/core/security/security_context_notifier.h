#pragma once

#include "core/model/stored_security_context.h"
#include "core/util/state_notifier.h"

namespace loomtide {

// This device's key, certificate and fingerprint as read from the preferences once; nothing
// changes it during the run.
class SecurityContextNotifier : public StateNotifier<StoredSecurityContext> {
public:
    explicit SecurityContextNotifier(StoredSecurityContext context, QObject* parent = nullptr)
        : StateNotifier<StoredSecurityContext>(std::move(context), parent)
    {}
};

} // namespace loomtide
