// Line-and-point plots of one or more series of numbers against x, drawn with cairo: onto a
// caller's context (the window's drawing area) or into a PNG or SVG file. Each series is
// joined in order of x, whatever the order of its values; either axis may be logarithmic.
// Nothing here knows a toolkit or a query result; every front end shares this drawing.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <string>
#include <vector>

namespace chainwell {

struct PlotSeries {
    // Shown in the legend (and as the y label of a plot with one series).
    std::string name;
    // y[i] belongs to x[i]; values beyond either vector's end are ignored. A point whose x
    // or y is a NaN or an infinity is skipped; one whose y is, breaks the line at its x.
    std::vector<double> y;
    // The series' own x values (one curve of a family, drawn at the rows of its own);
    // empty: the data's x.
    std::vector<double> x{};
};

struct PlotData {
    std::string xLabel;
    // Empty: the name of the series when there is one, no label when there are several
    // (the legend names them).
    std::string yLabel;
    std::vector<double> x;
    std::vector<PlotSeries> series;
    // Logarithmic axes, ticked at powers of ten. A point with a value <= 0 on such an axis
    // has no place there and is left out (logOmissions counts them); on the y axis the
    // line breaks at it, as at a value that is not finite.
    bool logX = false;
    bool logY = false;
};

// The size of a plot file when the caller names none (pixels for both formats).
constexpr int kPlotWidth = 800;
constexpr int kPlotHeight = 600;

// Where a drawing of a given size puts the data: the frame (device units, whole pixels)
// and the ranges of x and y that it spans, with the ticks of both axes. The ranges cover
// every point drawn and end on ticks; a flat range (one point, a constant series) is
// widened around its value. A logarithmic axis has its labelled ticks at powers of ten,
// and when it spans few decades at 2 and 5 (or every whole multiple) of them too; the
// minor ticks are the whole multiples of the powers of ten that carry no label.
struct PlotLayout {
    // False when there is no point to plot; the rest is then meaningless.
    bool hasPoints = false;
    bool logX = false, logY = false;
    double left = 0, top = 0, right = 0, bottom = 0;
    double xMin = 0, xMax = 1, yMin = 0, yMax = 1;
    std::vector<double> xTicks;
    std::vector<double> yTicks;
    std::vector<double> xMinorTicks;
    std::vector<double> yMinorTicks;

    // The device coordinates of a data value.
    double toX(double x) const;
    double toY(double y) const;
};

// Whether the data has a point to draw in any series: a finite x and y, above 0 on a
// logarithmic axis.
bool hasPoints(const PlotData& data);

// A point as drawn, in the data's units.
struct PlotPoint {
    double x, y;
};
// The lines that drawPlot draws for series `index`: its points joined in order of x, those
// of equal x in the order of the data. A point whose x has a place on the axis but whose y
// has none (not finite, or <= 0 on a logarithmic y axis) ends a line there; a point whose x
// has no place (not finite, or <= 0 on a logarithmic x axis) is left out.
std::vector<std::vector<PlotPoint>> plotLines(const PlotData& data, std::size_t index);

// The points with a finite x and y that a logarithmic axis leaves out, counted per axis (a
// point <= 0 on both counts on both).
struct PlotOmissions {
    std::size_t x = 0, y = 0;
};
PlotOmissions logOmissions(const PlotData& data);
// What was left out, for the user: "3 points with y <= 0 left out of the logarithmic y
// axis", one part per axis, joined by "; "; empty when nothing was.
std::string omissionText(const PlotOmissions& omitted);

// The layout that drawPlot uses for a drawing of width x height device units.
PlotLayout layoutPlot(const PlotData& data, int width, int height);

// Draws the whole plot into the rectangle (0, 0, width, height) of the context: white
// background, grid, axes with ticks and labels, the series (distinct colour and marker
// each, markers when the points are far enough apart), the legend above the frame.
// Data without points (or none left on logarithmic axes) draws "No data to plot" instead.
// The context's state is restored.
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
// reason in `error`, when the data has no point (or every point was left out of a
// logarithmic axis) or the size is not positive.
bool renderPlot(const PlotData& data, PlotFormat format, int width, int height, std::string& bytes, std::string& error);

// Renders the plot in the format of the path's extension and writes it there. False,
// with a reason in `error`, for an unknown extension, data without points, or a file that
// cannot be written; the file is only opened once the plot is rendered.
bool writePlot(const PlotData& data, const std::string& path, std::string& error, int width = kPlotWidth,
               int height = kPlotHeight);

}  // namespace chainwell
