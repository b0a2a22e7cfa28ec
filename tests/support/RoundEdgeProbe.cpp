#include "support/RoundEdgeProbe.h"

#include <QQuickWindow>
#include <QtMath>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace {

// Channels apart by less than this cannot show a blend above the renderers' rounding.
constexpr int kLeastContrast = 30;
// A blended pixel lies this far from both ends, in the share of the strongest channel's span...
constexpr double kLeastShare = 0.1;
// ...and its other channels stay this close to the same mix of the two colours.
constexpr double kChannelSlack = 30;

std::array<int, 3> channels(const QColor &colour)
{
    return {colour.red(), colour.green(), colour.blue()};
}

int strongestChannel(const QColor &shape, const QColor &beyond)
{
    const std::array<int, 3> s = channels(shape), b = channels(beyond);
    int strongest = 0;
    for (int c = 1; c < 3; ++c) {
        if (std::abs(s[c] - b[c]) > std::abs(s[strongest] - b[strongest]))
            strongest = c;
    }
    return strongest;
}

bool isContrasted(const QColor &shape, const QColor &beyond)
{
    const int c = strongestChannel(shape, beyond);
    return std::abs(channels(shape)[c] - channels(beyond)[c]) >= kLeastContrast;
}

// How far the pixel has gone from the colour beyond towards the shape's, in the strongest channel.
double shareOfShape(const QColor &pixel, const QColor &shape, const QColor &beyond)
{
    const int c = strongestChannel(shape, beyond);
    return double(channels(pixel)[c] - channels(beyond)[c]) / (channels(shape)[c] - channels(beyond)[c]);
}

bool isBlend(const QColor &pixel, const QColor &shape, const QColor &beyond)
{
    const std::array<int, 3> p = channels(pixel), s = channels(shape), b = channels(beyond);
    const double share = shareOfShape(pixel, shape, beyond);
    if (share <= kLeastShare || share >= 1 - kLeastShare)
        return false;
    for (int c = 0; c < 3; ++c) {
        if (std::abs(p[c] - (b[c] + share * (s[c] - b[c]))) > kChannelSlack)
            return false;
    }
    return true;
}

// The share of the pixel at (x, y) that a circle covers, in the picture's pixels, from a grid
// of points inside the pixel.
double coveredByCircle(int x, int y, const QPointF &centre, qreal radius)
{
    constexpr int kGrid = 16;
    int inside = 0;
    for (int i = 0; i < kGrid; ++i) {
        for (int j = 0; j < kGrid; ++j) {
            const QPointF point(x + (j + 0.5) / kGrid, y + (i + 0.5) / kGrid);
            const QPointF offset = point - centre;
            inside += QPointF::dotProduct(offset, offset) <= radius * radius;
        }
    }
    return double(inside) / (kGrid * kGrid);
}

} // namespace

RoundEdgeProbe::RoundEdgeProbe(QQuickWindow *window, const QPointF &centre)
    : m_frame(window->grabWindow())
    // The software renderer's picture has the device's pixels but leaves their ratio at 1.
    , m_ratio(qreal(m_frame.width()) / window->width())
    , m_centre(centre)
{
}

QColor RoundEdgeProbe::colourAt(qreal degrees, qreal radius) const
{
    const qreal angle = qDegreesToRadians(degrees);
    const QPointF point = (m_centre + radius * QPointF(std::cos(angle), std::sin(angle))) * m_ratio;
    return m_frame.pixelColor(qFloor(point.x()), qFloor(point.y()));
}

RoundEdgeProbe::Ray RoundEdgeProbe::cross(qreal degrees, qreal shapeRadius, qreal beyondRadius) const
{
    Ray ray;
    ray.shape = colourAt(degrees, shapeRadius);
    ray.beyond = colourAt(degrees, beyondRadius);
    ray.contrasted = isContrasted(ray.shape, ray.beyond);
    if (!ray.contrasted)
        return ray;
    // Quarter-pixel steps of the picture reach every pixel the ray passes.
    const qreal step = (beyondRadius > shapeRadius ? 0.25 : -0.25) / m_ratio;
    for (qreal radius = shapeRadius; (beyondRadius - radius) / step > 0 && !ray.crossesBlend; radius += step)
        ray.crossesBlend = isBlend(colourAt(degrees, radius), ray.shape, ray.beyond);
    return ray;
}

RoundEdgeProbe::EdgeOffsets RoundEdgeProbe::edgeOffsets(qreal radius, qreal shapeRadius, qreal beyondRadius) const
{
    // Arcs of 3 degrees, some 7 pixels long on the glow's circle: several to a facet.
    constexpr int kArcs = 120;
    // Far enough either side of the circle for a softened edge, short of what lies beyond.
    constexpr qreal kBand = 4;
    const QPointF centre = m_centre * m_ratio;
    const qreal pictureRadius = radius * m_ratio;
    const qreal band = kBand * m_ratio;
    std::array<double, kArcs> shownMore{};
    for (int y = qFloor(centre.y() - pictureRadius - band); y <= qCeil(centre.y() + pictureRadius + band); ++y) {
        for (int x = qFloor(centre.x() - pictureRadius - band); x <= qCeil(centre.x() + pictureRadius + band); ++x) {
            const QPointF offset = QPointF(x + 0.5, y + 0.5) - centre;
            if (std::abs(std::hypot(offset.x(), offset.y()) - pictureRadius) > band)
                continue;
            const qreal degrees = qRadiansToDegrees(std::atan2(offset.y(), offset.x()));
            const QColor shape = colourAt(degrees, shapeRadius);
            const QColor beyond = colourAt(degrees, beyondRadius);
            if (!isContrasted(shape, beyond))
                return {-qInf(), qInf()};
            const double share = qBound(0.0, shareOfShape(m_frame.pixelColor(x, y), shape, beyond), 1.0);
            const int arc = qBound(0, int((degrees + 180) / 360 * kArcs), kArcs - 1);
            shownMore[arc] += share - coveredByCircle(x, y, centre, pictureRadius);
        }
    }
    const double arcLength = 2 * M_PI * pictureRadius / kArcs;
    const auto [least, most] = std::minmax_element(shownMore.begin(), shownMore.end());
    return {*least / arcLength / m_ratio, *most / arcLength / m_ratio};
}
