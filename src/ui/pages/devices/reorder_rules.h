#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace loomtide {

// Where an auto-scrolling drag starts: within this far of a list's top or bottom edge (or a third of
// a shorter list's height), and the fastest it goes, right at the edge or beyond it.
inline constexpr double kAutoScrollZone = 48.0;
inline constexpr double kAutoScrollMaxStep = 16.0;

// How far a list scrolls per frame while a dragged row's pointer is held at pointerY (in the list's
// own coordinates, 0 at its top edge) of a list viewHeight high: 0 away from the edges, negative
// (up) near the top and positive (down) near the bottom, faster the nearer the edge.
double autoScrollStep(double pointerY, double viewHeight);

// The rules of the reorderable list as its QML calls them ("ReorderRules").
class ReorderRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // A drop reported as (from, to), to counted before the row was taken out: where the row ends.
    Q_INVOKABLE static int reorderTarget(int from, int to);
    Q_INVOKABLE static double autoScrollStep(double pointerY, double viewHeight)
    {
        return loomtide::autoScrollStep(pointerY, viewHeight);
    }
};

} // namespace loomtide
