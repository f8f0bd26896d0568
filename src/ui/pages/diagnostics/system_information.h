#pragma once

#include <QString>
#include <QStringList>

class QWindow;

namespace loomtide {

// This machine as the diagnostics page describes it.

// The operating system's name ("Linux" here), the distribution's pretty name and the system locale.
QStringList operatingSystemLines();
// The system's key-value description ("{kernelType: linux, ...}").
QString deviceInformationText();
// One key-value text per display; throws Error when there is no display.
QStringList displayTexts();
// The view's metrics: its size, pixel ratio and screen; "-" without a window.
QString viewDescription(const QWindow* window);

} // namespace loomtide
