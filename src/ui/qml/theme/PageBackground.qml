import QtQuick
import Loomtide

// Fills all the space it is given with the page gradient, turned for the layout's direction (the
// header painter with no page size of its own paints its box as the page).
GradientHeaderPainter {
    gradient: LayoutMirroring.enabled ? Theme.pageGradientRightToLeft : Theme.pageGradientLeftToRight
}
