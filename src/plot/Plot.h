// Line-and-point plots of one or more series of numbers against a common x, drawn with
// cairo: onto a caller's context (the window's drawing area) or into a PNG or SVG file.
// Nothing here knows a toolkit or a query result; every front end shares this drawing.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

namespace chainwell {

struct PlotSeries {
    // Shown in the legend (and as the y label of a plot with one series).
    std::string name;
    // y[i] belongs to x[i]; values beyond either vector's end are ignored. A point whose x
    // or y is a NaN or an infinity is skipped, and the series' line breaks there.
    std::vector<double> y;
};

struct PlotData {
    std::string xLabel;
    // Empty: the name of the series when there is one, no label when there are several
    // (the legend names them).
    std::string yLabel;
    std::vector<double> x;
    std::vector<PlotSeries> series;
};

// The size of a plot file when the caller names none (pixels for both formats).
constexpr int kPlotWidth = 800;
constexpr int kPlotHeight = 600;

// Where a drawing of a given size puts the data: the frame (device units, whole pixels)
// and the ranges of x and y that it spans, with the ticks of both axes. The ranges cover
// every finite point and end on ticks; a flat range (one point, a constant series) is
// widened around its value.
struct PlotLayout {
    // False when there is no point to plot; the rest is then meaningless.
    bool hasPoints = false;
    double left = 0, top = 0, right = 0, bottom = 0;
    double xMin = 0, xMax = 1, yMin = 0, yMax = 1;
    std::vector<double> xTicks;
    std::vector<double> yTicks;

    // The device coordinates of a data value.
    double toX(double x) const;
    double toY(double y) const;
};

// Whether the data has a point with a finite x and y in any series.
bool hasPoints(const PlotData& data);

// The layout that drawPlot uses for a drawing of width x height device units.
PlotLayout layoutPlot(const PlotData& data, int width, int height);

// Draws the whole plot into the rectangle (0, 0, width, height) of the context: white
// background, grid, axes with ticks and labels, the series (distinct colour and marker
// each, markers when the points are far enough apart), the legend above the frame.
// Data without points draws "No data to plot" instead. The context's state is restored.
void drawPlot(cairo_t* cr, int width, int height, const PlotData& data);

// The colour of series `index` (components 0 to 1); colours repeat after ten series.
struct PlotColour {
    double red, green, blue;
};
PlotColour plotColour(std::size_t index);

enum class PlotFormat { Png, Svg };

// The format that a file name's extension asks for: ".png" or ".svg", in any case. False,
// with an error naming the extension (or its absence), for any other name.
bool plotFormatFor(const std::string& path, PlotFormat& format, std::string& error);

// The whole content of a plot file of width x height pixels, in `bytes`. False, with a
// reason in `error`, when the data has no point or the size is not positive.
bool renderPlot(const PlotData& data, PlotFormat format, int width, int height, std::string& bytes, std::string& error);

// Renders the plot in the format of the path's extension and writes it there. False,
// with a reason in `error`, for an unknown extension, data without points, or a file that
// cannot be written; the file is only opened once the plot is rendered.
bool writePlot(const PlotData& data, const std::string& path, std::string& error, int width = kPlotWidth,
               int height = kPlotHeight);

}  // namespace chainwell
