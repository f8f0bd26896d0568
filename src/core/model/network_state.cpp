/*
 * Renders the network state as one text through a RecordText chain.
 */
#include "core/model/network_state.h"

#include "core/util/text_form.h"

namespace loomtide {

QString toString(const NetworkState& s)
{
    return RecordText("NetworkState").field("localIps", s.localIps).field("initialized", s.initialized).str();
}

} // namespace loomtide
