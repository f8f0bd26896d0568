import QtQuick
import Loomtide

// Fills all the space it is given with the page gradient, turned for the layout's direction.
GradientBox {
    gradient: LayoutMirroring.enabled ? Theme.pageGradientRightToLeft : Theme.pageGradientLeftToRight
}
