#pragma once

#include <QImage>
#include <QRect>

class QPainter;
class Surface;

// Painting the part `area` of a picture with a painter, each of its pixels
// where the painter puts it. On a device with another device pixel ratio than
// 1 the area is drawn at the device's own pixels (see Surface::Paint).

// Straight into the pixels of the painter's image, where it allows that: an
// image of 32-bit pixels of its own, drawn on plainly (opaque, no clip but a
// system clip that holds the area). False, nothing painted, where it does not.
bool PaintStraight(const Surface& picture, QPainter& painter, const QRect& area);

// Into `spare`, an RGB32 image of the caller's kept from paint to paint, a
// piece at a time, each piece then drawn by the painter. Where `spare` is null
// (its memory could not be had), or too small for a pixel at the device's
// scale, nothing is painted.
void PaintThrough(const Surface& picture, QPainter& painter, const QRect& area, QImage& spare);

// Straight where the painter allows it, else through `spare`, which is made
// when first needed (left null when its memory cannot be had: the area is
// then left unpainted).
void PaintArea(const Surface& picture, QPainter& painter, const QRect& area, QImage& spare);
