// Coverage and distance spans of a nib placed at a sub-pixel position.
//
// When the brush renderer wants a dab at its exact position, the nib
// rasteriser fills two grids of 32-bit cells around the dab centre, one cell
// per pixel: a coverage grid (16.16, 0 .. 0x10000: how much of each pixel
// the round or elliptic nib covers, edges anti-aliased) and a distance grid
// (16.16: the normalised distance of each pixel from the nib centre, 0x10000
// at the edge; the brush-tip profile turns it into density). The routines
// here fill them span by span, in 16.16 fixed point, in a row form and a
// column form. The renderer takes the row form for strokes that run mainly
// vertically and the column form otherwise, so that a nib thinner than half
// a pixel becomes one half-covered span across the stroke's main direction.
//
// Positions are 16.16 values in grid-pixel units. A span routine writes at
// most maxCells cells, step cells apart (1 along a row, the grid width down
// a column), and returns how many it wrote. The grid routines take a grid of
// int32 cells whose width is its row stride and report in origin which cell
// holds the nib centre; a grid too small for the nib gets what fits.
//
// Halvings of spans are divisions by 2 that round toward zero (the halved
// lengths are never negative). Square roots and the ellipse work in 32-bit
// floats.
#pragma once

#include <cstdint>

#include "raster/dynbuf.h"
#include "raster/geometry.h"

namespace kp {

// An elliptic nib of radius a, aspect k and rotation θ: its outline is
// A x² + B x y + C y² = D around the centre.
struct TNibEllipse {
  float Radius = 0;     // a
  float Minor = 0;      // b = a × k
  float Radians = 0;    // θ
  float Sin = 0, Cos = 1;
  float A = 0, B = 0, C = 0, D = 0;
  float Delta = 0;      // 4AC − B²
  float HalfX = 0;      // sqrt(4CD / Δ)
  float HalfY = 0;      // sqrt(4AD / Δ)
  float InvRadius = 0;  // 1 / a
  float K = 1;          // aspect percent / 100
  float InvK = 1;       // 100 / aspect percent
};

// Sets the ellipse up from a radius in px, an aspect percent (the caller
// keeps it within 1..100 and the radius above 0) and a rotation in degrees.
void SetupNibEllipse(TNibEllipse& ellipse, float radius, float aspectPercent, float rotationDegrees);

// Per-cell coverage of the span left..right times value.
int32_t SpanCoverage(int32_t left, int32_t right, int32_t value, int32_t maxCells, int32_t step,
                     int32_t* out);
// SpanCoverage of the chord cx ± round(sqrt(q) px), written from cell
// firstIndex + floor(cx − half) when that lies in 0 .. maxCells − 1.
int32_t CircleRowSpan(int32_t cx, int32_t value, int32_t* out, int32_t maxCells, int32_t step,
                      int32_t firstIndex, float q);
// box = (cx − rx, cy − ry, cx + rx, cy + ry) in 16.16; the pixel columns and
// rows it touches.
void NibBounds(int32_t cx, int32_t cy, int32_t rx, TRange& rows, TRange& columns, TRectLTRB& box,
               int32_t ry);
// The coverage grid of a round nib of radius r at (cx, cy): row by row, or
// column by column.
void RoundCoverageRows(TDynGrid& grid, int32_t cx, TPoint& origin, int32_t r, int32_t cy);
void RoundCoverageColumns(TDynGrid& grid, int32_t cx, TPoint& origin, int32_t r, int32_t cy);

// round(sqrt((dx px)² + q) × scale) in 16.16.
int32_t DistanceValue(int32_t dx, float scale, float q);
// Normalised distances from centre along the span left..right: each cell
// at the middle of its covered part.
int32_t DistanceSpan(int32_t centre, int32_t left, int32_t right, int32_t maxCells, int32_t step,
                     int32_t* out, float scale, float q);
// DistanceSpan over the chord cx ± round(sqrt(h) px).
int32_t CircleRowDistances(int32_t cx, int32_t* out, int32_t firstIndex, int32_t maxCells, int32_t step,
                           float scale, float q, float h);
// The distance grid of a round nib; a nib below half a pixel gets one row
// (rowFlag) or one column.
void RoundDistances(TDynGrid& grid, int32_t cx, TPoint& origin, bool rowFlag, int32_t r, int32_t cy);

// The chord of the ellipse at the 16.16 offset from its centre, across
// rows (scale 1 / 2A, P = A) or columns (1 / 2C, C). False, nothing
// written, when the offset misses the ellipse.
bool EllipseChord(int32_t offset, const TNibEllipse& ellipse, int32_t& left, int32_t& right, float scale,
                  float p);
// SpanCoverage of cx + left .. cx + right from cell firstIndex +
// floor(cx + left) when that lies in 0 .. maxCells − 1.
int32_t EllipseRowSpan(int32_t cx, int32_t left, int32_t right, int32_t maxCells, int32_t step,
                       int32_t firstIndex, int32_t* out, int32_t value);
void EllipseCoverageRows(TDynGrid& grid, int32_t cx, TPoint& origin, const TNibEllipse& ellipse, int32_t cy);
void EllipseCoverageColumns(TDynGrid& grid, int32_t cx, TPoint& origin, const TNibEllipse& ellipse,
                            int32_t cy);
// Normalised distance of the offset (dx, dy) from the centre, at most
// 0x10000.
int32_t EllipseDistance(int32_t dx, int32_t dy, const TNibEllipse& ellipse);
// Elliptic distances along a span a..b given relative to the nib centre, on
// the row at offset t. A one-cell span is measured at half its length from
// the centre.
int32_t EllipseDistanceSpan(int32_t a, int32_t b, int32_t t, int32_t maxCells, int32_t step, int32_t* out,
                            const TNibEllipse& ellipse);
// EllipseDistanceSpan of a chord (left, right relative to cx) written from
// its first pixel; the samples lie on the grid of the centre's fraction.
int32_t EllipseRowDistances(int32_t cx, int32_t t, int32_t left, int32_t maxCells, int32_t step,
                            int32_t firstIndex, int32_t* out, const TNibEllipse& ellipse, int32_t right);
void EllipseDistances(TDynGrid& grid, int32_t cx, TPoint& origin, bool rowFlag, const TNibEllipse& ellipse,
                      int32_t cy);

}  // namespace kp
