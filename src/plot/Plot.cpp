// The plot drawing: one layout computation (legend rows, ticks, frame) shared by drawPlot
// and layoutPlot, then the drawing of the parts in a fixed order; the file writers render
// onto cairo's image and SVG surfaces. Text uses cairo's own simple text calls with the
// fontconfig sans-serif face, so nothing beyond cairo is needed.
#include "plot/Plot.h"
#include "plot/PlotScale.h"

#include <cairo-svg.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

namespace chainwell {

namespace {

using namespace plotscale;

constexpr double kPi = 3.14159265358979323846;
// Lengths in surface units: kPad is the margin round the plot and between its parts, kLegendSample
// a legend's line sample.
constexpr double kFontSize = 12;
constexpr double kPad = 10;
constexpr double kTickLength = 4;
constexpr double kMarkerRadius = 3.5;
constexpr double kLegendSample = 22;
constexpr double kLegendGap = 16;
// Markers are drawn when a series' points are at least this far apart on average.
constexpr double kMarkerSpacing = 6;

// Ten colours chosen by series index modulo kPaletteSize in plotColour, so series 10 repeats the
// colour of series 0.
const PlotColour kPalette[] = {
    {31 / 255.0, 119 / 255.0, 180 / 255.0},  {214 / 255.0, 39 / 255.0, 40 / 255.0},
    {44 / 255.0, 160 / 255.0, 44 / 255.0},   {255 / 255.0, 127 / 255.0, 14 / 255.0},
    {148 / 255.0, 103 / 255.0, 189 / 255.0}, {140 / 255.0, 86 / 255.0, 75 / 255.0},
    {227 / 255.0, 119 / 255.0, 194 / 255.0}, {23 / 255.0, 190 / 255.0, 207 / 255.0},
    {127 / 255.0, 127 / 255.0, 127 / 255.0}, {188 / 255.0, 189 / 255.0, 34 / 255.0},
};
constexpr std::size_t kPaletteSize = sizeof kPalette / sizeof kPalette[0];

enum class Marker { Circle, Square, Triangle, Diamond, TriangleDown, Cross, Plus };
// Must equal the number of Marker enumerators: markerOf casts series % kMarkerCount to Marker, and
// drawMarker has a case for each of the seven.
constexpr std::size_t kMarkerCount = 7;

using ContextPtr = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;
using SurfacePtr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

void setFont(cairo_t* cr)
{
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, kFontSize);
}

// Text sizes, measured on a scratch surface so that a layout does not depend on the
// surface it is drawn on.
class TextMeasure {
public:
    TextMeasure()
        : surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1), cairo_surface_destroy),
          cr(cairo_create(surface.get()), cairo_destroy)
    {
        setFont(cr.get());
        cairo_font_extents(cr.get(), &font);
    }
    double width(const std::string& text) const
    {
        cairo_text_extents_t e;
        cairo_text_extents(cr.get(), text.c_str(), &e);
        // The advance rather than the ink width, so that trailing spaces count and the measure
        // agrees with drawText, which shifts by the advance too.
        return e.x_advance;
    }
    double lineHeight() const { return font.ascent + font.descent; }

private:
    SurfacePtr surface;
    ContextPtr cr;
    cairo_font_extents_t font;
};

struct LegendEntry {
    std::size_t series;
    double x, y;  // left end of the sample, vertical centre of the row
};

// Everything drawPlot needs beyond the data.
struct Geometry {
    PlotLayout layout;
    Axis xAxis, yAxis;
    std::vector<std::string> xLabels, yLabels;
    std::string yTitle;
    std::vector<LegendEntry> legend;
    double lineHeight = 0;
};

// Entries go left to right and wrap when one would pass the right margin, unless it is first in
// its row, so an over-wide name still gets a row of its own.
std::vector<LegendEntry> placeLegend(const TextMeasure& m, const PlotData& data, int width, double& height)
{
    std::vector<LegendEntry> entries;
    const double rowHeight = m.lineHeight() + 4;
    double x = kPad;
    double y = kPad + rowHeight / 2;
    for (std::size_t i = 0; i < data.series.size(); ++i) {
        const double w = kLegendSample + 5 + m.width(data.series[i].name);
        if (x > kPad && x + w > width - kPad) {
            x = kPad;
            y += rowHeight;
        }
        entries.push_back(LegendEntry{i, x, y});
        x += w + kLegendGap;
    }
    // Example: three rows of 18 put the last centre at 10 + 9 + 36 = 55, so height is 55 + 9 - 10
    // = 54; no series gives 0.
    height = entries.empty() ? 0 : y + rowHeight / 2 - kPad;
    return entries;
}

int tickTarget(double length, double perTick)
{
    // Example: a frame 300 long at 50 per tick asks for 6 ticks; 60 long gives 1, raised to 2;
    // 1000 long gives 20, cut to 8.
    return std::clamp(static_cast<int>(length / perTick), 2, 8);
}

Geometry computeGeometry(const PlotData& data, int width, int height)
{
    Geometry g;
    const Bounds b = dataBounds(data);
    g.layout.hasPoints = b.any;
    if (!b.any)
        return g;
    const TextMeasure m;
    g.lineHeight = m.lineHeight();
    double legendHeight = 0;
    g.legend = placeLegend(m, data, width, legendHeight);
    g.yTitle = !data.yLabel.empty() ? data.yLabel : data.series.size() == 1 ? data.series[0].name : std::string();

    PlotLayout& l = g.layout;
    // The frame's edges are rounded so that drawing at an edge plus 0.5 puts 1 unit lines on whole
    // pixels.
    l.top = std::round(kPad + legendHeight + (legendHeight > 0 ? kPad : 0));
    // Below the frame from the bottom up: margin, x label row if any, tick label row, ticks and a
    // 3 unit gap; at least one unit of height is kept.
    l.bottom = height - kPad - (data.xLabel.empty() ? 0 : g.lineHeight + 4) - g.lineHeight - kTickLength - 3;
    l.bottom = std::round(std::max(l.bottom, l.top + 1));

    l.logX = data.logX;
    l.logY = data.logY;
    g.yAxis = data.logY ? logAxis(b.yLo, b.yHi, tickTarget(l.bottom - l.top, 50))
                        : niceAxis(b.yLo, b.yHi, tickTarget(l.bottom - l.top, 50));
    g.yLabels = tickLabels(g.yAxis);
    double labelWidth = 0;
    for (const std::string& label : g.yLabels)
        labelWidth = std::max(labelWidth, m.width(label));
    l.left = kPad + (g.yTitle.empty() ? 0 : g.lineHeight + 6) + labelWidth + kTickLength + 4;

    // The x labels are centred on their ticks: the first and the last must fit beside
    // the frame.
    l.right = width - kPad;
    // The x tick count depends on the frame width and the width on the end labels; the second pass
    // picks ticks for the narrowed frame and narrows it again for their labels.
    for (int pass = 0; pass < 2; ++pass) {
        const int target = tickTarget(l.right - l.left, 70);
        g.xAxis = data.logX ? logAxis(b.xLo, b.xHi, target) : niceAxis(b.xLo, b.xHi, target);
        g.xLabels = tickLabels(g.xAxis);
        l.left = std::max(l.left, kPad + m.width(g.xLabels.front()) / 2);
        l.right = std::min(l.right, width - kPad - m.width(g.xLabels.back()) / 2);
    }
    l.left = std::round(l.left);
    l.right = std::round(std::max(l.right, l.left + 1));

    l.xMin = g.xAxis.lo;
    l.xMax = g.xAxis.hi;
    l.yMin = g.yAxis.lo;
    l.yMax = g.yAxis.hi;
    l.xTicks = g.xAxis.ticks;
    l.yTicks = g.yAxis.ticks;
    l.xMinorTicks = g.xAxis.minor;
    l.yMinorTicks = g.yAxis.minor;
    return g;
}

void setColour(cairo_t* cr, const PlotColour& c)
{
    cairo_set_source_rgb(cr, c.red, c.green, c.blue);
}

void setGrey(cairo_t* cr, double level)
{
    cairo_set_source_rgb(cr, level, level, level);
}

// Text with its left end, centre or right end at x, vertically centred on y.
enum class Align { Left, Centre, Right };
// The baseline goes at y plus half of ascent minus descent, which puts the middle of the font's
// ascent-to-descent box on y.
void drawText(cairo_t* cr, const std::string& text, double x, double y, Align align)
{
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    cairo_font_extents_t f;
    cairo_font_extents(cr, &f);
    const double shift = align == Align::Left ? 0 : align == Align::Centre ? e.x_advance / 2 : e.x_advance;
    cairo_move_to(cr, x - shift, y + (f.ascent - f.descent) / 2);
    cairo_show_text(cr, text.c_str());
}

// Filled shapes end at the cairo_fill below; Cross and Plus are stroked and return early, built in
// a frame moved to the point and, for Cross, turned 45 degrees. They leave the line width at 1.5.
void drawMarker(cairo_t* cr, Marker marker, double x, double y)
{
    const double r = kMarkerRadius;
    switch (marker) {
    case Marker::Circle:
        cairo_arc(cr, x, y, r, 0, 2 * kPi);
        break;
    case Marker::Square:
        cairo_rectangle(cr, x - r * 0.9, y - r * 0.9, r * 1.8, r * 1.8);
        break;
    case Marker::Triangle:
    case Marker::TriangleDown: {
        const double s = marker == Marker::Triangle ? 1 : -1;
        cairo_move_to(cr, x, y - s * r * 1.2);
        cairo_line_to(cr, x + r * 1.1, y + s * r * 0.8);
        cairo_line_to(cr, x - r * 1.1, y + s * r * 0.8);
        cairo_close_path(cr);
        break;
    }
    case Marker::Diamond:
        cairo_move_to(cr, x, y - r * 1.3);
        cairo_line_to(cr, x + r * 1.1, y);
        cairo_line_to(cr, x, y + r * 1.3);
        cairo_line_to(cr, x - r * 1.1, y);
        cairo_close_path(cr);
        break;
    case Marker::Cross:
    case Marker::Plus: {
        cairo_save(cr);
        cairo_translate(cr, x, y);
        if (marker == Marker::Cross)
            cairo_rotate(cr, kPi / 4);
        cairo_move_to(cr, -r * 1.2, 0);
        cairo_line_to(cr, r * 1.2, 0);
        cairo_move_to(cr, 0, -r * 1.2);
        cairo_line_to(cr, 0, r * 1.2);
        cairo_restore(cr);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        return;
    }
    }
    cairo_fill(cr);
}

Marker markerOf(std::size_t series)
{
    // With 10 colours and 7 markers, the pair of colour and marker repeats only from series 70 on.
    return static_cast<Marker>(series % kMarkerCount);
}

// Lines across the frame at the ticks given, in one grey.
void drawGrid(cairo_t* cr, const PlotLayout& l, const std::vector<double>& xTicks, const std::vector<double>& yTicks,
              double grey)
{
    setGrey(cr, grey);
    for (double t : xTicks) {
        // Rounding and adding 0.5 centres the 1 unit line on a pixel column, so it covers one
        // pixel instead of two at half strength.
        const double x = std::round(l.toX(t)) + 0.5;
        cairo_move_to(cr, x, l.top);
        cairo_line_to(cr, x, l.bottom);
    }
    for (double t : yTicks) {
        const double y = std::round(l.toY(t)) + 0.5;
        cairo_move_to(cr, l.left, y);
        cairo_line_to(cr, l.right, y);
    }
    cairo_stroke(cr);
}

void drawGridAndAxes(cairo_t* cr, const Geometry& g, const PlotData& data, int height)
{
    const PlotLayout& l = g.layout;
    cairo_set_line_width(cr, 1);
    drawGrid(cr, l, l.xMinorTicks, l.yMinorTicks, 0.95);
    drawGrid(cr, l, l.xTicks, l.yTicks, 0.88);

    // Major ticks get labels from the parallel label lists, minor ticks are half as long; all join
    // one path and one stroke.
    setGrey(cr, 0.13);
    for (std::size_t i = 0; i < l.xTicks.size(); ++i) {
        const double x = std::round(l.toX(l.xTicks[i])) + 0.5;
        cairo_move_to(cr, x, l.bottom);
        cairo_line_to(cr, x, l.bottom + kTickLength);
        drawText(cr, g.xLabels[i], x, l.bottom + kTickLength + 3 + g.lineHeight / 2, Align::Centre);
    }
    for (std::size_t i = 0; i < l.yTicks.size(); ++i) {
        const double y = std::round(l.toY(l.yTicks[i])) + 0.5;
        cairo_move_to(cr, l.left - kTickLength, y);
        cairo_line_to(cr, l.left, y);
        drawText(cr, g.yLabels[i], l.left - kTickLength - 4, y, Align::Right);
    }
    for (double t : l.xMinorTicks) {
        const double x = std::round(l.toX(t)) + 0.5;
        cairo_move_to(cr, x, l.bottom);
        cairo_line_to(cr, x, l.bottom + kTickLength / 2);
    }
    for (double t : l.yMinorTicks) {
        const double y = std::round(l.toY(t)) + 0.5;
        cairo_move_to(cr, l.left - kTickLength / 2, y);
        cairo_line_to(cr, l.left, y);
    }
    cairo_stroke(cr);

    if (!data.xLabel.empty())
        drawText(cr, data.xLabel, (l.left + l.right) / 2, height - kPad - g.lineHeight / 2, Align::Centre);
    if (!g.yTitle.empty()) {
        cairo_save(cr);
        // The y title is turned a quarter turn back about a point half a line in from the margin,
        // level with the frame's middle, so it reads from bottom to top.
        cairo_translate(cr, kPad + g.lineHeight / 2, (l.top + l.bottom) / 2);
        cairo_rotate(cr, -kPi / 2);
        drawText(cr, g.yTitle, 0, 0, Align::Centre);
        cairo_restore(cr);
    }
}

// The lines of a series in order of x, then its markers. A point on its own between gaps
// gets a dot when markers are off, so that it shows.
void drawSeries(cairo_t* cr, const Geometry& g, const PlotData& data, std::size_t index)
{
    const PlotLayout& l = g.layout;
    const std::vector<std::vector<PlotPoint>> lines = plotLines(data, index);
    std::size_t points = 0;
    for (const std::vector<PlotPoint>& line : lines)
        points += line.size();
    // Markers when each point has kMarkerSpacing of frame width on average: a frame 600 wide
    // allows up to 100 points; the floor of 1 keeps one point marked in any frame.
    const bool markers = points <= std::max(1.0, (l.right - l.left) / kMarkerSpacing);

    setColour(cr, plotColour(index));
    cairo_set_line_width(cr, 2);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (const std::vector<PlotPoint>& line : lines) {
        // A run of one point draws no line, so it gets a dot of radius 1.5 unless a marker will
        // show it.
        if (line.size() == 1) {
            if (!markers) {
                cairo_arc(cr, l.toX(line[0].x), l.toY(line[0].y), 1.5, 0, 2 * kPi);
                cairo_fill(cr);
            }
            continue;
        }
        // The path is empty after each stroke, so the first line_to acts as a move to the run's
        // first point.
        for (const PlotPoint& p : line)
            cairo_line_to(cr, l.toX(p.x), l.toY(p.y));
        cairo_stroke(cr);
    }
    if (!markers)
        return;
    for (const std::vector<PlotPoint>& line : lines) {
        for (const PlotPoint& p : line)
            drawMarker(cr, markerOf(index), l.toX(p.x), l.toY(p.y));
    }
}

void drawLegend(cairo_t* cr, const Geometry& g, const PlotData& data)
{
    for (const LegendEntry& e : g.legend) {
        setColour(cr, plotColour(e.series));
        cairo_set_line_width(cr, 2);
        cairo_move_to(cr, e.x, e.y);
        cairo_line_to(cr, e.x + kLegendSample, e.y);
        cairo_stroke(cr);
        drawMarker(cr, markerOf(e.series), e.x + kLegendSample / 2, e.y);
        setGrey(cr, 0.13);
        drawText(cr, data.series[e.series].name, e.x + kLegendSample + 5, e.y, Align::Left);
    }
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length)
{
    // cairo's write callback: each chunk is appended to the std::string given as closure, and
    // success is always reported.
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

namespace {

// Where v lies between lo and hi, 0 to 1: on a logarithmic axis by the logarithms; by
// halves on a linear one, since the span of two finite doubles may overflow.
double fraction(double v, double lo, double hi, bool log)
{
    // Example: 10 on a logarithmic axis from 1 to 100 lies at 0.5; on a linear axis from 0 to 4, 1
    // lies at 0.25.
    if (log)
        return (std::log10(v) - std::log10(lo)) / (std::log10(hi) - std::log10(lo));
    return (v * 0.5 - lo * 0.5) / (hi * 0.5 - lo * 0.5);
}

std::string counted(std::size_t n, const char* what)
{
    return std::to_string(n) + (n == 1 ? " point with " : " points with ") + what;
}

}  // namespace

double PlotLayout::toX(double x) const
{
    return left + fraction(x, xMin, xMax, logX) * (right - left);
}

double PlotLayout::toY(double y) const
{
    // Measured up from bottom, since surface y grows downward: yMin maps to the bottom edge, yMax
    // to the top.
    return bottom - fraction(y, yMin, yMax, logY) * (bottom - top);
}

bool hasPoints(const PlotData& data)
{
    return dataBounds(data).any;
}

std::vector<std::vector<PlotPoint>> plotLines(const PlotData& data, std::size_t index)
{
    // Splits the series, in xOrder, into runs of points whose y placed() accepts; a rejected point
    // closes a non-empty run, so rejections in a row leave no empty runs. Example: with the second
    // of four rejected, the runs are the first alone and the last two.
    std::vector<std::vector<PlotPoint>> lines(1);
    if (index >= data.series.size())
        return {};
    const PlotSeries& s = data.series[index];
    const std::vector<double>& x = xOf(data, s);
    for (std::size_t i : xOrder(data, s)) {
        if (placed(s.y[i], data.logY))
            lines.back().push_back(PlotPoint{x[i], s.y[i]});
        else if (!lines.back().empty())
            lines.emplace_back();
    }
    if (lines.back().empty())
        lines.pop_back();
    return lines;
}

PlotOmissions logOmissions(const PlotData& data)
{
    PlotOmissions omitted;
    // Counts points with finite x and y that a logarithmic axis drops for a value <= 0; one point
    // can count for both axes.
    forEachPoint(data, [&](double x, double y) {
        if (!finite(x) || !finite(y))
            return;
        omitted.x += data.logX && x <= 0 ? 1 : 0;
        omitted.y += data.logY && y <= 0 ? 1 : 0;
    });
    return omitted;
}

std::string omissionText(const PlotOmissions& omitted)
{
    // Example: x 1 and y 3 give "1 point with x <= 0 left out of the logarithmic x axis; 3 points
    // with y <= 0 ..."; none gives "".
    std::string text;
    if (omitted.x > 0)
        text = counted(omitted.x, "x <= 0") + " left out of the logarithmic x axis";
    if (omitted.y > 0)
        text += (text.empty() ? "" : "; ") + counted(omitted.y, "y <= 0") + " left out of the logarithmic y axis";
    return text;
}

PlotLayout layoutPlot(const PlotData& data, int width, int height)
{
    // The same computeGeometry that drawPlot runs, so for equal data and size the layout matches
    // the drawing.
    return computeGeometry(data, width, height).layout;
}

PlotColour plotColour(std::size_t index)
{
    return kPalette[index % kPaletteSize];
}

void drawPlot(cairo_t* cr, int width, int height, const PlotData& data)
{
    // Everything happens between one save and restore, with a clip to the given size, so the
    // caller's context returns unchanged apart from what was painted.
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    setFont(cr);
    const Geometry g = computeGeometry(data, width, height);
    if (!g.layout.hasPoints) {
        setGrey(cr, 0.4);
        drawText(cr, "No data to plot", width / 2.0, height / 2.0, Align::Centre);
        cairo_restore(cr);
        return;
    }
    const PlotLayout& l = g.layout;
    drawGridAndAxes(cr, g, data, height);

    // Series are clipped to the frame widened by 1.5 marker radii, so markers on the frame's edge
    // show whole while lines running out of range are cut.
    cairo_save(cr);
    const double m = kMarkerRadius * 1.5;
    cairo_rectangle(cr, l.left - m, l.top - m, l.right - l.left + 2 * m, l.bottom - l.top + 2 * m);
    cairo_clip(cr);
    for (std::size_t i = 0; i < data.series.size(); ++i)
        drawSeries(cr, g, data, i);
    cairo_restore(cr);

    // The frame is stroked after the series so it lies over their ends, and the legend comes last,
    // on top.
    setGrey(cr, 0.13);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, l.left + 0.5, l.top + 0.5, l.right - l.left, l.bottom - l.top);
    cairo_stroke(cr);
    drawLegend(cr, g, data);
    cairo_restore(cr);
}

bool plotFormatFor(const std::string& path, PlotFormat& format, std::string& error)
{
    // The extension is taken after the last slash, so a dot in a folder name is ignored: a.b/plot
    // has none. Case does not matter: plot.SVG gives Svg.
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    if (lower(extension) == ".png") {
        format = PlotFormat::Png;
        return true;
    }
    if (lower(extension) == ".svg") {
        format = PlotFormat::Svg;
        return true;
    }
    error = extension.empty() ? "No plot file extension in \"" + name + "\"; use .png or .svg"
                              : "Unknown plot file extension \"" + extension + "\"; use .png or .svg";
    return false;
}

bool renderPlot(const PlotData& data, PlotFormat format, int width, int height, std::string& bytes, std::string& error)
{
    // Size and data are checked before any surface is made.
    if (width <= 0 || height <= 0) {
        error = "Invalid plot size " + std::to_string(width) + "x" + std::to_string(height);
        return false;
    }
    if (!hasPoints(data)) {
        const PlotOmissions omitted = logOmissions(data);
        error = omitted.x + omitted.y > 0 ? "Nothing to plot: every point has a value <= 0 on a logarithmic axis"
                                          : "Nothing to plot: no point has a finite x and y";
        return false;
    }
    // out is declared before the surface so that it outlives it: the SVG surface writes into out
    // until it is destroyed, which happens first.
    std::string out;
    SurfacePtr surface(format == PlotFormat::Png
                           ? cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)
                           : cairo_svg_surface_create_for_stream(appendBytes, &out, width, height),
                       cairo_surface_destroy);
    if (format == PlotFormat::Svg)
        cairo_svg_surface_set_document_unit(surface.get(), CAIRO_SVG_UNIT_PX);
    {
        ContextPtr cr(cairo_create(surface.get()), cairo_destroy);
        drawPlot(cr.get(), width, height, data);
        if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
            error = std::string("Cannot draw the plot: ") + cairo_status_to_string(cairo_status(cr.get()));
            return false;
        }
    }
    cairo_status_t status;
    if (format == PlotFormat::Png) {
        status = cairo_surface_write_to_png_stream(surface.get(), appendBytes, &out);
    } else {
        // The SVG document is only complete after finish, so its status is read after it; the PNG
        // is encoded from the image surface into out.
        cairo_surface_finish(surface.get());
        status = cairo_surface_status(surface.get());
    }
    if (status != CAIRO_STATUS_SUCCESS) {
        error = std::string("Cannot draw the plot: ") + cairo_status_to_string(status);
        return false;
    }
    bytes = std::move(out);
    return true;
}

bool writePlot(const PlotData& data, const std::string& path, std::string& error, int width, int height)
{
    PlotFormat format;
    std::string bytes;
    // The format and the rendering come first, so an unknown extension or a failed render leaves
    // an existing file untouched.
    if (!plotFormatFor(path, format, error) || !renderPlot(data, format, width, height, bytes, error))
        return false;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "Cannot write the plot file " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
    // errno is kept from the write, since fclose may change it; the message uses it when the write
    // failed and fclose's errno otherwise.
    const int writeErrno = errno;
    if (std::fclose(file) != 0 || !written) {
        error = "Cannot write the plot file " + path + ": " + std::strerror(written ? errno : writeErrno);
        return false;
    }
    return true;
}

}  // namespace chainwell
