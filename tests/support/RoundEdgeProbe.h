#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>

class QQuickWindow;

// Looks at one edge of a round shape in a picture of the window, along rays from the shape's
// centre: an anti-aliased edge shows pixels whose colour lies between the shape's, read inside
// the edge, and that of what lies beyond it; a stepped edge goes straight from one to the other.
// Pixel by pixel along the edge, it also tells a circle from a polygon whose flat facets stray
// from it by a fraction of a pixel.
class RoundEdgeProbe
{
public:
    // Grabs the window as its renderer draws it; the centre is in the window's coordinates.
    RoundEdgeProbe(QQuickWindow *window, const QPointF &centre);

    struct Ray
    {
        // The two colours differ enough to tell a blend of them.
        bool contrasted = false;
        bool crossesBlend = false;
        // The colours read on the shape and beyond it.
        QColor shape;
        QColor beyond;
    };
    // The ray at that angle (degrees clockwise from 3 o'clock): the shape's colour is read at
    // shapeRadius, the other one at beyondRadius, and the pixels between them are looked at.
    Ray cross(qreal degrees, qreal shapeRadius, qreal beyondRadius) const;

    // How far the shape's edge lies outside the circle of that radius (inside where negative),
    // in the window's pixels, along each of a number of short arcs of the circle: the pixels
    // within a few of the circle show as much more (or less) of the shape than the circle covers
    // of them as a circle that much larger (or smaller) would. A pixel shows the share of the way
    // its colour has gone from the colour beyond (read at beyondRadius on its own ray) towards
    // the shape's (read at shapeRadius). A softened edge keeps its place; a polygon's flat facets
    // lie further inside between their corners than at them.
    struct EdgeOffsets
    {
        qreal least = 0;
        qreal most = 0;
    };
    EdgeOffsets edgeOffsets(qreal radius, qreal shapeRadius, qreal beyondRadius) const;

private:
    QColor colourAt(qreal degrees, qreal radius) const;

    QImage m_frame;
    qreal m_ratio;
    QPointF m_centre;
};
