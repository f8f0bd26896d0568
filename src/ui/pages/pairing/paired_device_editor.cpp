/*
 * Edits copies of one favourite's name and flags and leaves m_favorite as it was given. The
 * setters signal only on a real change, which keeps a two-way binding from echoing. takeField
 * turns the typed text into the name, and result lays the copies over a new copy of the favourite.
 */
#include "ui/pages/pairing/paired_device_editor.h"

#include "core/util/peer_name.h"
#include "ui/pages/pairing/pairing_rules.h"

namespace loomtide {

PairedDeviceEditor::PairedDeviceEditor(FavoriteDevice favorite, QObject* parent)
    : QObject(parent), m_favorite(std::move(favorite))
{
    m_name = favoriteDisplayName(m_favorite);
    m_hasCustomName = m_favorite.editedAlias.has_value();
    m_fieldText = m_name;
    m_allowCopy = m_favorite.allowCopy;
    m_allowPaste = m_favorite.allowPaste;
    m_hideDevice = m_favorite.hideDevice;
}

QString PairedDeviceEditor::shownName() const
{
    return peerNameForDisplay(m_name);
}

void PairedDeviceEditor::setFieldText(const QString& text)
{
    if (text == m_fieldText) return;
    m_fieldText = text;
    emit changed();
}

void PairedDeviceEditor::setAllowCopy(bool on)
{
    if (on == m_allowCopy) return;
    m_allowCopy = on;
    emit changed();
}

void PairedDeviceEditor::setAllowPaste(bool on)
{
    if (on == m_allowPaste) return;
    m_allowPaste = on;
    emit changed();
}

void PairedDeviceEditor::setHideDevice(bool on)
{
    if (on == m_hideDevice) return;
    m_hideDevice = on;
    emit changed();
}

void PairedDeviceEditor::startEditing()
{
    if (m_editing) return;
    m_editing = true;
    emit changed();
}

// Text of blanks alone means no custom name, so the alias comes back, while " Desk " is kept with
// its blanks. resetField also puts the alias into the field; result passes false and leaves the
// field as typed.
void PairedDeviceEditor::takeField(bool resetField)
{
    m_hasCustomName = !m_fieldText.trimmed().isEmpty();
    if (m_hasCustomName) {
        // Kept as typed: blanks at either end are the user's.
        m_name = m_fieldText;
    } else {
        m_name = m_favorite.alias;
        if (resetField) m_fieldText = m_favorite.alias;
    }
}

void PairedDeviceEditor::finishEditing()
{
    takeField(true);
    m_editing = false;
    emit changed();
}

FavoriteDevice PairedDeviceEditor::result()
{
    if (m_editing) takeField(false);
    FavoriteDevice out = m_favorite;
    // An empty optional clears an earlier edited name, instead of storing the device's alias as if
    // the user had chosen it.
    out.editedAlias = m_hasCustomName ? std::optional<QString>(m_name) : std::nullopt;
    out.allowCopy = m_allowCopy;
    out.allowPaste = m_allowPaste;
    out.hideDevice = m_hideDevice;
    return out;
}

} // namespace loomtide
