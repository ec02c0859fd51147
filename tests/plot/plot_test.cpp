// The plot module on known data. PNG files are read back and their pixels checked against
// the layout that the module reports: the curve's colour must lie where the data says in
// every pixel column of the frame, and nowhere it should not (outside the frame, inside
// a gap of the data). SVG files must be well-formed XML of the asked size; the errors
// (no points, unknown extension, unwritable file) must be reported and write nothing.
// The order in which points are joined, the ticks of logarithmic axes, what they leave
// out, and the families of curves of a sweep's table are checked on the data that the
// drawing uses (plotLines, the layout, the axes and their labels), not on pixels.
#include <gtest/gtest.h>

#include <cairo.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/Sweep.h"
#include "plot/Plot.h"
#include "plot/PlotColumns.h"
#include "plot/PlotScale.h"
#include "support/Files.h"
#include "support/ScratchDir.h"

namespace {

using chainwell::PlotData;
using chainwell::PlotLayout;
using chainwell::PlotSeries;

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

PlotData oneSeries(std::vector<double> x, std::vector<double> y, const std::string& name = "y")
{
    PlotData data;
    data.xLabel = "x";
    data.x = std::move(x);
    data.series.push_back(PlotSeries{name, std::move(y)});
    return data;
}

std::vector<double> range(int from, int to)
{
    std::vector<double> values;
    for (int v = from; v <= to; ++v)
        values.push_back(v);
    return values;
}

// A PNG file read back, with a colour test per pixel.
class Image {
public:
    explicit Image(const std::string& path)
        : surface(cairo_image_surface_create_from_png(path.c_str()), cairo_surface_destroy)
    {
    }
    bool ok() const { return cairo_surface_status(surface.get()) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(surface.get()); }
    int height() const { return cairo_image_surface_get_height(surface.get()); }
    // Whether the pixel is close to the colour (antialiased edges blend with the white
    // background and the grey grid, so only nearly pure pixels count).
    bool is(int x, int y, const chainwell::PlotColour& c) const
    {
        const unsigned char* data = cairo_image_surface_get_data(surface.get());
        const int stride = cairo_image_surface_get_stride(surface.get());
        const uint32_t pixel = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
        const int r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
        return std::abs(r - c.red * 255) < 40 && std::abs(g - c.green * 255) < 40 && std::abs(b - c.blue * 255) < 40;
    }
    bool dark(int x, int y) const { return is(x, y, chainwell::PlotColour{0.13, 0.13, 0.13}); }
    // The rows of column x whose pixel has the colour, between rows top and bottom.
    std::vector<int> rowsOf(int x, const chainwell::PlotColour& c, int top, int bottom) const
    {
        std::vector<int> rows;
        for (int y = std::max(top, 0); y < std::min(bottom, height()); ++y) {
            if (is(x, y, c))
                rows.push_back(y);
        }
        return rows;
    }

private:
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface;
};

// The data's y at x, by straight lines between the points (NaN in a gap).
double curveAt(const PlotData& data, double x)
{
    const std::vector<double>& y = data.series[0].y;
    for (std::size_t i = 0; i + 1 < data.x.size(); ++i) {
        if (x >= data.x[i] && x <= data.x[i + 1]) {
            const double t = (x - data.x[i]) / (data.x[i + 1] - data.x[i]);
            return y[i] + t * (y[i + 1] - y[i]);
        }
    }
    return NaN;
}

class PlotPixels : public testsupport::ScratchDirTest { };

TEST_F(PlotPixels, CurveLiesWhereTheDataSays)
{
    const struct {
        const char* name;
        PlotData data;
    } cases[] = {
        {"parabola", oneSeries(range(0, 10), {0, 1, 4, 9, 16, 25, 36, 49, 64, 81, 100})},
        {"falling", oneSeries(range(-5, 5), {3, 2.5, 2, 1.5, 1, 0.5, 0, -0.5, -1, -1.5, -2})},
        {"constant", oneSeries(range(0, 4), {7, 7, 7, 7, 7})},
        {"many points, no markers", oneSeries(range(0, 399), std::vector<double>(400, 0.25))},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path("plot.png");
        std::string error;
        ASSERT_TRUE(chainwell::writePlot(c.data, file, error)) << error;
        const Image image(file);
        ASSERT_TRUE(image.ok());
        EXPECT_EQ(image.width(), chainwell::kPlotWidth);
        EXPECT_EQ(image.height(), chainwell::kPlotHeight);
        const PlotLayout l = chainwell::layoutPlot(c.data, image.width(), image.height());
        ASSERT_TRUE(l.hasPoints);
        // The frame is drawn where the ends of the axes map to.
        EXPECT_DOUBLE_EQ(l.toX(l.xMin), l.left);
        EXPECT_DOUBLE_EQ(l.toX(l.xMax), l.right);
        EXPECT_DOUBLE_EQ(l.toY(l.yMin), l.bottom);
        EXPECT_DOUBLE_EQ(l.toY(l.yMax), l.top);
        const int midX = static_cast<int>((l.left + l.right) / 2), midY = static_cast<int>((l.top + l.bottom) / 2);
        for (const auto& [x, y] : {std::pair{l.left, midY}, {l.right, midY}, {midX, l.top}, {midX, l.bottom}})
            EXPECT_TRUE(image.dark(static_cast<int>(x), static_cast<int>(y))) << x << ", " << y;
        const chainwell::PlotColour colour = chainwell::plotColour(0);
        for (int px = static_cast<int>(l.left) + 2; px < static_cast<int>(l.right) - 1; ++px) {
            // The curve over this column and its neighbours: the pixels of the line and
            // of the markers (4 pixels across) must lie within it, give or take 5 pixels.
            double lo = Inf, hi = -Inf;
            for (double dx = -4; dx <= 5; dx += 0.5) {
                const double x = c.data.x.front() + (px + dx - l.left) / (l.right - l.left) * (l.xMax - l.xMin) +
                                 (l.xMin - c.data.x.front());
                const double y = curveAt(c.data, std::clamp(x, c.data.x.front(), c.data.x.back()));
                lo = std::min(lo, l.toY(y));
                hi = std::max(hi, l.toY(y));
            }
            const std::vector<int> rows = image.rowsOf(px, colour, static_cast<int>(l.top), static_cast<int>(l.bottom));
            const double first = c.data.x.front(), last = c.data.x.back();
            if (px < l.toX(first) - 5 || px > l.toX(last) + 5) {
                EXPECT_TRUE(rows.empty()) << "column " << px << " is beside the data";
                continue;
            }
            if (px > l.toX(first) + 1 && px < l.toX(last) - 1) {
                EXPECT_FALSE(rows.empty()) << "no curve in column " << px;
            }
            for (int row : rows)
                EXPECT_TRUE(row >= lo - 5 && row <= hi + 5)
                    << "column " << px << " row " << row << " curve " << lo << " to " << hi;
        }
        // Below the frame and left of it (tick labels, axis labels) the colour never shows.
        for (int px = 0; px < image.width(); px += 3) {
            EXPECT_TRUE(image.rowsOf(px, colour, static_cast<int>(l.bottom) + 6, image.height()).empty()) << px;
        }
        for (int px = 0; px < static_cast<int>(l.left) - 6; ++px)
            EXPECT_TRUE(image.rowsOf(px, colour, static_cast<int>(l.top), image.height()).empty()) << px;
    }
}

// A NaN or an infinity is skipped: the line breaks at it and it does not widen the axes.
TEST_F(PlotPixels, NonFiniteValuesBreakTheLine)
{
    for (double bad : {NaN, Inf, -Inf}) {
        SCOPED_TRACE(bad);
        PlotData data = oneSeries(range(0, 10), range(0, 10));
        data.series[0].y[5] = bad;
        const std::string file = path("gap.png");
        std::string error;
        ASSERT_TRUE(chainwell::writePlot(data, file, error)) << error;
        const Image image(file);
        const PlotLayout l = chainwell::layoutPlot(data, image.width(), image.height());
        EXPECT_EQ(l.yMin, 0);
        EXPECT_EQ(l.yMax, 10);
        const chainwell::PlotColour colour = chainwell::plotColour(0);
        const int top = static_cast<int>(l.top), bottom = static_cast<int>(l.bottom);
        for (int px = static_cast<int>(l.toX(4)) + 7; px < l.toX(6) - 7; ++px)
            EXPECT_TRUE(image.rowsOf(px, colour, top, bottom).empty()) << "column " << px << " in the gap";
        EXPECT_FALSE(image.rowsOf(static_cast<int>(l.toX(3.5)), colour, top, bottom).empty());
        EXPECT_FALSE(image.rowsOf(static_cast<int>(l.toX(6.5)), colour, top, bottom).empty());
    }
    // An infinite x is skipped the same way (0 to 9 on round ticks).
    PlotData data = oneSeries(range(0, 10), range(0, 10));
    data.x[10] = Inf;
    EXPECT_EQ(chainwell::layoutPlot(data, 800, 600).xMax, 10);
}

TEST_F(PlotPixels, EverySeriesHasItsOwnColourInTheFrameAndTheLegend)
{
    PlotData data;
    data.xLabel = "i";
    data.x = range(0, 20);
    for (int k = 0; k < 3; ++k) {
        PlotSeries s{"series " + std::to_string(k), {}};
        for (double x : data.x)
            s.y.push_back(k * 10 + x);
        data.series.push_back(s);
    }
    const std::string file = path("three.svg.png");
    std::string error;
    ASSERT_TRUE(chainwell::writePlot(data, file, error)) << error;
    const Image image(file);
    const PlotLayout l = chainwell::layoutPlot(data, image.width(), image.height());
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const chainwell::PlotColour colour = chainwell::plotColour(k);
        const int px = static_cast<int>(l.toX(10.5));
        const std::vector<int> rows = image.rowsOf(px, colour, static_cast<int>(l.top), static_cast<int>(l.bottom));
        ASSERT_FALSE(rows.empty());
        EXPECT_NEAR(rows[rows.size() / 2], l.toY(k * 10 + 10.5), 3);
        bool inLegend = false;
        for (int x = 0; x < image.width() && !inLegend; ++x)
            inLegend = !image.rowsOf(x, colour, 0, static_cast<int>(l.top) - 2).empty();
        EXPECT_TRUE(inLegend);
    }
    for (std::size_t a = 0; a < 10; ++a) {
        for (std::size_t b = a + 1; b < 10; ++b) {
            const chainwell::PlotColour ca = chainwell::plotColour(a), cb = chainwell::plotColour(b);
            EXPECT_GT(std::abs(ca.red - cb.red) + std::abs(ca.green - cb.green) + std::abs(ca.blue - cb.blue), 0.3)
                << a << " " << b;
        }
    }
}

// The axes span the data and end on ticks; flat ranges are widened around their value.
TEST(PlotLayoutTest, RangesCoverTheDataAndEndOnTicks)
{
    const struct {
        const char* name;
        std::vector<double> x, y;
        double xMin, xMax, yMin, yMax;  // NaN: not fixed, only checked to cover the data
    } cases[] = {
        {"round data", range(0, 10), {0, 20, 40, 60, 80, 100, 0, 0, 0, 0, 0}, 0, 10, 0, 100},
        {"single point", {3}, {7}, NaN, NaN, NaN, NaN},
        {"constant zero", {1, 2, 3}, {0, 0, 0}, 1, 3, -1, 1},
        {"negative", {-7, -2}, {-0.3, -0.05}, NaN, NaN, NaN, NaN},
        {"tiny differences", {0, 1}, {1, 1 + 1e-15}, 0, 1, NaN, NaN},
        {"huge", {0, 1}, {-1e308, 1.7e308}, 0, 1, NaN, NaN},
        {"largest double", {0, 1}, {1.79e308, 1.79e308}, 0, 1, NaN, NaN},
        {"small", {1e-9, 3e-9}, {5e-7, 6e-7}, NaN, NaN, NaN, NaN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PlotLayout l = chainwell::layoutPlot(oneSeries(c.x, c.y), 640, 480);
        ASSERT_TRUE(l.hasPoints);
        const auto [xLo, xHi] = std::minmax_element(c.x.begin(), c.x.end());
        const auto [yLo, yHi] = std::minmax_element(c.y.begin(), c.y.end());
        EXPECT_LT(l.xMin, l.xMax);
        EXPECT_LT(l.yMin, l.yMax);
        EXPECT_TRUE(l.xMin <= *xLo && *xHi <= l.xMax) << l.xMin << " " << l.xMax;
        EXPECT_TRUE(l.yMin <= *yLo && *yHi <= l.yMax) << l.yMin << " " << l.yMax;
        if (c.x.size() == 1 || *yLo == *yHi) {
            EXPECT_LT(l.yMin, *yLo);
            EXPECT_GT(l.yMax, *yHi);
        }
        for (const auto& [value, expected] :
             {std::pair{l.xMin, c.xMin}, {l.xMax, c.xMax}, {l.yMin, c.yMin}, {l.yMax, c.yMax}}) {
            if (!std::isnan(expected)) {
                EXPECT_EQ(value, expected);
            }
        }
        ASSERT_GE(l.xTicks.size(), 2u);
        ASSERT_GE(l.yTicks.size(), 2u);
        EXPECT_EQ(l.xTicks.front(), l.xMin);
        EXPECT_EQ(l.xTicks.back(), l.xMax);
        EXPECT_EQ(l.yTicks.front(), l.yMin);
        EXPECT_EQ(l.yTicks.back(), l.yMax);
        EXPECT_TRUE(std::isfinite(l.toY(*yLo)) && std::isfinite(l.toY(*yHi)));
        EXPECT_TRUE(0 < l.left && l.left < l.right && l.right < 640);
        EXPECT_TRUE(0 < l.top && l.top < l.bottom && l.bottom < 480);
    }
}

// Checks that text is well-formed XML as cairo writes it: every element closed in order,
// one root; the root's start tag goes to `root`.
bool wellFormedXml(const std::string& text, std::string& root, std::string& problem)
{
    std::vector<std::string> open;
    int roots = 0;
    std::size_t at = 0;
    while ((at = text.find('<', at)) != std::string::npos) {
        if (text.compare(at, 4, "<!--") == 0) {
            at = text.find("-->", at);
        } else if (text.compare(at, 2, "<?") == 0 || text.compare(at, 2, "<!") == 0) {
            at = text.find('>', at);
        } else {
            std::size_t end = at + 1;
            char quote = 0;
            while (end < text.size() && (quote || text[end] != '>')) {
                if (quote && text[end] == quote)
                    quote = 0;
                else if (!quote && (text[end] == '"' || text[end] == '\''))
                    quote = text[end];
                ++end;
            }
            if (end >= text.size()) {
                problem = "unterminated tag at " + std::to_string(at);
                return false;
            }
            const std::string tag = text.substr(at + 1, end - at - 1);
            const std::string name =
                tag.substr(tag[0] == '/' ? 1 : 0, tag.find_first_of(" \t\n/", 1) - (tag[0] == '/'));
            if (tag[0] == '/') {
                if (open.empty() || open.back() != name) {
                    problem = "</" + name + "> closes " + (open.empty() ? "nothing" : "<" + open.back() + ">");
                    return false;
                }
                open.pop_back();
            } else {
                if (open.empty()) {
                    ++roots;
                    root = tag;
                }
                if (tag.back() != '/')
                    open.push_back(name);
            }
            at = end;
        }
        if (at == std::string::npos) {
            problem = "unterminated comment or declaration";
            return false;
        }
    }
    if (!open.empty() || roots != 1) {
        problem = open.empty() ? std::to_string(roots) + " root elements" : "<" + open.back() + "> not closed";
        return false;
    }
    return true;
}

class PlotFiles : public testsupport::ScratchDirTest { };

TEST_F(PlotFiles, PngAndSvgOfTheAskedSize)
{
    PlotData data = oneSeries({1, 2, 3}, {0.5, 0.25, 0.125}, "p");
    data.series.push_back(PlotSeries{"q", {0.1, 0.2, 0.3}});
    std::string error;
    for (const auto& [width, height] : {std::pair{800, 600}, {320, 200}, {40, 30}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const std::string png = path("plot.PNG");
        ASSERT_TRUE(chainwell::writePlot(data, png, error, width, height)) << error;
        EXPECT_EQ(testsupport::readFile(png).substr(1, 3), "PNG");
        const Image image(png);
        ASSERT_TRUE(image.ok());
        EXPECT_EQ(image.width(), width);
        EXPECT_EQ(image.height(), height);

        const std::string svg = path("plot.svg");
        ASSERT_TRUE(chainwell::writePlot(data, svg, error, width, height)) << error;
        const std::string text = testsupport::readFile(svg);
        std::string root, problem;
        EXPECT_TRUE(wellFormedXml(text, root, problem)) << problem;
        EXPECT_EQ(root.rfind("svg ", 0), 0u) << root;
        const std::string w = std::to_string(width), h = std::to_string(height);
        EXPECT_NE(root.find("width=\"" + w + "px\""), std::string::npos) << root;
        EXPECT_NE(root.find("height=\"" + h + "px\""), std::string::npos) << root;
    }
}

TEST_F(PlotFiles, ErrorsAreReportedAndWriteNothing)
{
    const PlotData good = oneSeries({1, 2}, {3, 4});
    PlotData noSeries;
    noSeries.x = {1, 2};
    const struct {
        const char* name;
        PlotData data;
        const char* file;
        const char* error;
    } cases[] = {
        {"no series", noSeries, "a.png", "Nothing to plot: no point has a finite x and y"},
        {"no rows", oneSeries({}, {}), "a.svg", "Nothing to plot: no point has a finite x and y"},
        {"only NaN", oneSeries({1, NaN, 3}, {NaN, 2, Inf}), "a.png", "Nothing to plot: no point has a finite x and y"},
        {"y shorter than x", oneSeries({1, 2, 3}, {}), "a.png", "Nothing to plot: no point has a finite x and y"},
        {"jpg", good, "a.jpg", "Unknown plot file extension \".jpg\"; use .png or .svg"},
        {"no extension", good, "plot", "No plot file extension in \"plot\"; use .png or .svg"},
        {"dot in a directory only", good, "dir.png/plot", "No plot file extension in \"plot\"; use .png or .svg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(chainwell::writePlot(c.data, path(c.file), error));
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(testsupport::fileExists(path(c.file)));
    }
    std::string error;
    const std::string missing = path("no/such/dir/plot.png");
    EXPECT_FALSE(chainwell::writePlot(good, missing, error));
    EXPECT_EQ(error, "Cannot write the plot file " + missing + ": No such file or directory");
    EXPECT_FALSE(chainwell::writePlot(good, path("zero.png"), error, 0, 100));
    EXPECT_EQ(error, "Invalid plot size 0x100");
    const std::string directory = path("directory.svg");
    ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
    EXPECT_FALSE(chainwell::writePlot(good, directory, error));
    EXPECT_EQ(error, "Cannot write the plot file " + directory + ": Is a directory");
}

// drawPlot paints only its rectangle and leaves the caller's context as it was.
TEST(PlotDraw, OntoACallersContext)
{
    for (const PlotData& data : {oneSeries({1, 2, 3}, {1, 4, 9}), oneSeries({}, {}), oneSeries({5}, {5})}) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 300, 200);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        cairo_translate(cr, 50, 50);
        cairo_set_line_width(cr, 7);
        chainwell::drawPlot(cr, 200, 100, data);
        EXPECT_EQ(cairo_get_line_width(cr), 7);
        double x = 0, y = 0;
        cairo_user_to_device(cr, &x, &y);
        EXPECT_EQ(x, 50);
        EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        const unsigned char* pixels = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        auto pixel = [&](int px, int py) {
            return *reinterpret_cast<const uint32_t*>(pixels + py * stride + px * 4) & 0xffffff;
        };
        EXPECT_EQ(pixel(10, 10), 0u);         // outside: untouched
        EXPECT_EQ(pixel(260, 160), 0u);       // outside: untouched
        EXPECT_EQ(pixel(51, 51), 0xffffffu);  // inside: the white background
        cairo_surface_destroy(surface);
    }
}

TEST(PlotColumnsTest, ColumnsOfAResultBecomeTheSeries)
{
    const std::list<std::vector<Variant>> result{
        {Variant(1), Variant(0.5), Variant(2)}, {Variant(2), Variant(0.25), Variant(3)}, {}};
    const chainwell::PlotRows rows = chainwell::plotRowsFromResult(&result);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], (std::vector<double>{2, 0.25, 3}));
    EXPECT_TRUE(rows[2].empty());
    EXPECT_TRUE(chainwell::plotRowsFromResult(nullptr).empty());

    const std::vector<std::string> columns{"i", "p", "p"};
    EXPECT_EQ(chainwell::findPlotColumn(columns, "p"), 1);
    EXPECT_EQ(chainwell::findPlotColumn(columns, "i"), 0);
    EXPECT_EQ(chainwell::findPlotColumn(columns, "P"), -1);

    const PlotData data = chainwell::plotColumns(columns, rows, 2, {1, 0});
    EXPECT_EQ(data.xLabel, "p");
    EXPECT_EQ(data.x[0], 2);
    EXPECT_EQ(data.x[1], 3);
    EXPECT_TRUE(std::isnan(data.x[2]));
    ASSERT_EQ(data.series.size(), 2u);
    EXPECT_EQ(data.series[0].name, "p");
    EXPECT_EQ(data.series[0].y[1], 0.25);
    EXPECT_EQ(data.series[1].name, "i");
    EXPECT_EQ(data.series[1].y[0], 1);

    EXPECT_TRUE(chainwell::columnHasNumbers(rows, 0));
    EXPECT_FALSE(chainwell::columnHasNumbers(rows, 3));
    EXPECT_FALSE(chainwell::columnHasNumbers({{NaN}, {}, {Inf}}, 0));
    EXPECT_FALSE(chainwell::columnHasNumbers({}, 0));
}

// The lines of each series as the drawing joins them: x and y of every point, line by line.
std::vector<std::vector<std::pair<double, double>>> linesOf(const PlotData& data, std::size_t series = 0)
{
    std::vector<std::vector<std::pair<double, double>>> lines;
    for (const std::vector<chainwell::PlotPoint>& line : chainwell::plotLines(data, series)) {
        lines.emplace_back();
        for (const chainwell::PlotPoint& p : line)
            lines.back().emplace_back(p.x, p.y);
    }
    return lines;
}

// Points are joined in order of x whatever the order of the rows (a query's rows come in
// hash order unless it orders them), equal x in row order; a y without a place breaks the
// line at its x, an x without a place is left out.
TEST(PlotOrder, PointsAreJoinedInOrderOfX)
{
    using Lines = std::vector<std::vector<std::pair<double, double>>>;
    PlotData scrambled = oneSeries({}, {});
    Lines ascending(1);
    for (int i = 0; i < 200; ++i) {
        const int n = (i * 37) % 200;  // every n from 0 to 199 once, out of order
        scrambled.x.push_back(n);
        scrambled.series[0].y.push_back(0.01 * n);
    }
    for (int n = 0; n < 200; ++n)
        ascending[0].emplace_back(n, 0.01 * n);
    PlotData logX = oneSeries({10, -1, 0, 1, 100}, {1, 2, 3, 4, 5});
    logX.logX = true;
    PlotData logY = oneSeries({4, 3, 2, 1}, {1, 0, -2, 0.5});
    logY.logY = true;
    PlotData ownX = oneSeries({0, 1}, {7, 8, 9});
    ownX.series[0].x = {3, 1, 2};
    const struct {
        const char* name;
        PlotData data;
        Lines lines;
    } cases[] = {
        {"rows in hash order", scrambled, ascending},
        {"equal x keep the row order", oneSeries({1, 0, 1, 0}, {1, 2, 3, 4}), {{{0, 2}, {0, 4}, {1, 1}, {1, 3}}}},
        {"a y that is no number breaks at its x",
         oneSeries({3, 0, 2, 1, 4}, {3, 0, NaN, 1, 4}),
         {{{0, 0}, {1, 1}}, {{3, 3}, {4, 4}}}},
        {"an x that is no number is left out",
         oneSeries({2, NaN, 0, Inf, 1}, {2, 9, 0, 9, 1}),
         {{{0, 0}, {1, 1}, {2, 2}}}},
        {"gaps at the ends make no empty lines", oneSeries({0, 1, 2, 3}, {NaN, 1, 2, NaN}), {{{1, 1}, {2, 2}}}},
        {"x <= 0 has no place on a logarithmic x axis", logX, {{{1, 4}, {10, 1}, {100, 5}}}},
        {"y <= 0 breaks a logarithmic y axis's line", logY, {{{1, 0.5}}, {{4, 1}}}},
        {"a series with x of its own", ownX, {{{1, 8}, {2, 9}, {3, 7}}}},
        {"nothing to draw", oneSeries({NaN}, {1}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(linesOf(c.data), c.lines);
    }
    EXPECT_TRUE(chainwell::plotLines(scrambled, 1).empty());
}

// Logarithmic axes: the labelled ticks at powers of ten, with 2 and 5 (or every whole
// multiple) of them as well when the range spans few decades, the range ending on
// labelled ticks and the other whole multiples as minor ticks.
TEST(PlotLogAxis, TicksAtPowersOfTen)
{
    const struct {
        const char* name;
        double lo, hi;
        int target;
        std::vector<std::string> labels;
        std::size_t minor;
    } cases[] = {
        {"five decades", 1e-5, 1, 8, {"1e-05", "0.0001", "0.001", "0.01", "0.1", "1"}, 40},
        {"within a decade", 2, 8, 8, {"2", "3", "4", "5", "6", "7", "8"}, 0},
        {"two decades", 0.3, 40, 8, {"0.2", "0.5", "1", "2", "5", "10", "20", "50"}, 14},
        {"two decades, narrow", 0.3, 40, 3, {"0.1", "1", "10", "100"}, 24},
        {"three decades, 1 and 3", 0.2, 150, 8, {"0.1", "0.3", "1", "3", "10", "30", "100", "300"}, 22},
        {"a flat range: half to twice", 5, 5, 8, {"2", "3", "4", "5", "6", "7", "8", "9", "10"}, 0},
        {"every fourth power",
         1e-12,
         1e15,
         8,
         {"1e-12", "1e-08", "0.0001", "1", "10000", "1e+08", "1e+12", "1e+16"},
         21},
        {"many decades",
         1e-300,
         1e300,
         8,
         {"1e-300", "1e-225", "1e-150", "1e-75", "1", "1e+75", "1e+150", "1e+225", "1e+300"},
         0},
        {"powers of ten themselves", 0.001, 1000, 8, {"0.001", "0.01", "0.1", "1", "10", "100", "1000"}, 48},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const chainwell::plotscale::Axis axis = chainwell::plotscale::logAxis(c.lo, c.hi, c.target);
        EXPECT_TRUE(axis.nice);
        EXPECT_EQ(chainwell::plotscale::tickLabels(axis), c.labels);
        EXPECT_EQ(axis.minor.size(), c.minor);
        ASSERT_FALSE(axis.ticks.empty());
        EXPECT_EQ(axis.ticks.front(), axis.lo);
        EXPECT_EQ(axis.ticks.back(), axis.hi);
        EXPECT_LE(axis.lo, c.lo);
        EXPECT_GE(axis.hi, c.hi);
        for (double t : axis.minor)
            EXPECT_TRUE(axis.lo < t && t < axis.hi) << t;
    }
    // Beyond what powers of ten reach in doubles: the ends of the data, as they are.
    for (const auto& [lo, hi] : {std::pair{5e-324, 1e-320}, {1e300, 1.7e308}}) {
        const chainwell::plotscale::Axis axis = chainwell::plotscale::logAxis(lo, hi, 8);
        EXPECT_FALSE(axis.nice);
        EXPECT_EQ(axis.ticks, (std::vector<double>{lo, hi}));
    }
}

// The layout of a logarithmic axis places values by their logarithms and leaves out what
// has no place; a plot with nothing left is no plot.
TEST(PlotLogAxis, LayoutAndWhatIsLeftOut)
{
    PlotData data = oneSeries({0.01, 0.1, 1, 10, 0, -5}, {1e-6, 0, 1e-3, 1, 2, NaN});
    data.logX = true;
    data.logY = true;
    const PlotLayout l = chainwell::layoutPlot(data, 800, 600);
    ASSERT_TRUE(l.hasPoints);
    EXPECT_EQ(l.xMin, 0.01);
    EXPECT_EQ(l.xMax, 10);
    EXPECT_EQ(l.yMin, 1e-6);
    EXPECT_EQ(l.yMax, 1);
    EXPECT_NEAR(l.toX(0.1), l.left + (l.right - l.left) / 3, 1e-9);
    EXPECT_NEAR(l.toY(1e-3), (l.top + l.bottom) / 2, 1e-9);
    EXPECT_EQ(l.xTicks, (std::vector<double>{0.01, 0.03, 0.1, 0.3, 1, 3, 10}));
    EXPECT_EQ(l.yTicks, (std::vector<double>{1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 0.1, 1}));
    EXPECT_FALSE(l.xMinorTicks.empty());
    // (0, 2) on the x axis; (0.1, 0) on the y axis; (-5, NaN) is no point at all.
    const chainwell::PlotOmissions omitted = chainwell::logOmissions(data);
    EXPECT_EQ(omitted.x, 1u);
    EXPECT_EQ(omitted.y, 1u);

    const struct {
        std::size_t x, y;
        const char* text;
    } texts[] = {
        {0, 0, ""},
        {1, 0, "1 point with x <= 0 left out of the logarithmic x axis"},
        {0, 3, "3 points with y <= 0 left out of the logarithmic y axis"},
        {2, 1,
         "2 points with x <= 0 left out of the logarithmic x axis; 1 point with y <= 0 left out of the logarithmic y "
         "axis"},
    };
    for (const auto& t : texts)
        EXPECT_EQ(chainwell::omissionText(chainwell::PlotOmissions{t.x, t.y}), t.text);

    // Linear axes leave nothing out.
    data.logX = data.logY = false;
    EXPECT_EQ(chainwell::logOmissions(data).x + chainwell::logOmissions(data).y, 0u);

    PlotData none = oneSeries({1, 2, 3}, {0, -1, 0});
    none.logY = true;
    EXPECT_FALSE(chainwell::hasPoints(none));
    std::string bytes, error;
    EXPECT_FALSE(chainwell::renderPlot(none, chainwell::PlotFormat::Png, 100, 100, bytes, error));
    EXPECT_EQ(error, "Nothing to plot: every point has a value <= 0 on a logarithmic axis");
}

// A sweep's table over two constants and more: one curve per value of the constants that
// are not x, named by them, each with the x of its own rows.
TEST(PlotColumnsTest, SweepTableBecomesAFamilyOfCurves)
{
    // lambda varies slowest, then mu, then c, as a sweep's points do.
    const std::vector<std::string> columns{"lambda", "mu", "c", "L", "X"};
    chainwell::PlotRows rows;
    for (double lambda : {0.5, 1.0, 1.5})
        for (double mu : {1.5, 3.0})
            for (double c : {1.0, 2.0})
                rows.push_back({lambda, mu, c, lambda / mu + c, lambda});
    const chainwell::PlotCurves none;
    auto curves = [](std::vector<std::size_t> keys) {
        return chainwell::PlotCurves{std::move(keys), chainwell::sweepValueText};
    };
    const struct {
        const char* name;
        std::size_t x;
        std::vector<std::size_t> y;
        chainwell::PlotCurves curves;
        std::vector<std::string> names;
        std::string yLabel;
    } cases[] = {
        {"one y, two constants beside x",
         0,
         {3},
         curves({1, 2}),
         {"mu = 1.5, c = 1", "mu = 1.5, c = 2", "mu = 3, c = 1", "mu = 3, c = 2"},
         "L"},
        {"one constant beside x", 0, {3}, curves({1}), {"mu = 1.5", "mu = 3"}, "L"},
        {"two y columns", 2, {3, 4}, curves({1}), {"L, mu = 1.5", "L, mu = 3", "X, mu = 1.5", "X, mu = 3"}, ""},
        {"no curve columns", 0, {3}, none, {"L"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PlotData data = chainwell::plotColumns(columns, rows, c.x, c.y, c.curves);
        std::vector<std::string> names;
        for (const PlotSeries& s : data.series)
            names.push_back(s.name);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(data.yLabel, c.yLabel);
        EXPECT_EQ(data.xLabel, columns[c.x]);
    }
    // Each curve has the rows of its values: "mu = 3, c = 2" is L = lambda/3 + 2 at every
    // lambda, joined in order of lambda.
    const PlotData family = chainwell::plotColumns(columns, rows, 0, {3}, curves({1, 2}));
    ASSERT_EQ(family.series.size(), 4u);
    EXPECT_EQ(linesOf(family, 3), (std::vector<std::vector<std::pair<double, double>>>{
                                      {{0.5, 0.5 / 3 + 2}, {1, 1 / 3.0 + 2}, {1.5, 2.5}}}));
    // Values that read alike are one curve; a missing cell is a value of its own.
    const PlotData merged =
        chainwell::plotColumns({"a", "b", "y"}, {{1, 0.1 + 0.2, 5}, {2, 0.3, 6}, {3}}, 0, {2}, curves({1}));
    ASSERT_EQ(merged.series.size(), 2u);
    EXPECT_EQ(merged.series[0].name, "b = 0.3");
    EXPECT_EQ(merged.series[0].x, (std::vector<double>{1, 2}));
    EXPECT_EQ(merged.series[1].name, "b = nan");

    const struct {
        std::size_t varied, x;
        std::vector<std::size_t> y, curves;
    } keys[] = {
        {2, 0, {2}, {1}}, {2, 1, {2}, {0}}, {2, 2, {3}, {0, 1}}, {3, 0, {1, 3}, {2}}, {1, 0, {1}, {}}, {0, 0, {1}, {}},
    };
    for (const auto& k : keys)
        EXPECT_EQ(chainwell::sweepCurveColumns(k.varied, k.x, k.y), k.curves) << k.varied << " " << k.x;
}

}  // namespace
