/*
 * Builds a multi-floor PDF in memory. It starts with a title and a summary table holding one row
 * per floor and a total row. Each floor's own report follows on a new page through ComposeReport,
 * and the bytes are then written with WriteFileAtomically. SummarizeFloor computes the table's
 * figures from a floor's ReportInput using the coverage routines. The stop flag is polled between
 * floors and once more after the writer closes; a stop returns an error before anything reaches
 * pdfPath, and progress is reported after each floor section.
 */
#include "analysis/site_report.h"

#include <QBuffer>
#include <QDateTime>
#include <QPageSize>
#include <QPdfWriter>

#include "analysis/number_format.h"
#include "analysis/report_pages.h"
#include "platform/file_io.h"

namespace vc::analysis {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// A plan with a scale gives metres per pixel; without one, lengths and areas stay in plan pixels.
PlanUnits UnitsOf(const PlanImage& plan) {
    return {plan.scale ? std::optional(plan.scale->metresPerPixel) : std::nullopt};
}

} // namespace

FloorSummary SummarizeFloor(const ReportInput& in) {
    FloorSummary s;
    s.surveys = in.survey->Size();
    const auto points = in.survey->LivePoints();
    s.points = points.size();
    const CoverageSettings settings{std::nullopt, in.statistic, in.radius, in.cell};
    const CoverageGrid grid = CoverageOf(points, in.plan->width, in.plan->height, settings);
    const CoverageFigures f = ComputeFigures(grid, in.thresholds);
    // Surveyed cells times the cell side squared: 200 cells of 4 pixels each give 3200 square
    // pixels.
    s.surveyedSquarePixels = double(f.surveyedCells) * grid.Cell() * grid.Cell();
    // The shares follow the order of in.thresholds.
    for (const ThresholdFigures& t : f.thresholds)
        s.shares.push_back(t.shareAtOrAbove);
    return s;
}

Error WriteSiteReport(const SiteReportInput& in, const std::string& pdfPath) {
    // A null stop pointer means the work never stops.
    auto stopped = [&] { return in.stop && in.stop->load(); };
    const auto interrupted =
        Error::Other("interrupted; the report '" + pdfPath + "' was not written", pdfPath);
    QByteArray pdf;
    QBuffer buffer(&pdf);
    // The PDF goes to memory, so nothing touches pdfPath until the document is complete.
    buffer.open(QIODevice::WriteOnly);
    {
        // The writer and Pages end with this scope, and pdf is inspected only after it closes.
        QPdfWriter writer(&buffer);
        SetUpReportWriter(writer, "Site report: " + Q(in.title));
        Pages pages(writer);
        if (!pages.Ok())
            return Error::Other("Cannot write the report '" + pdfPath + "'.", pdfPath);

        pages.Text("Site report: " + Q(in.title), 2.0, true);
        pages.Text("Site file: " + Q(in.sitePath));
        pages.Text("Made " + QDateTime::currentDateTime().toString(Qt::ISODate));
        pages.Gap(1);
        pages.Text("Floors", 1.3, true);
        // The threshold columns are titled from the first floor's thresholds; a site with no
        // floors has none.
        const std::vector<double> thresholds =
            in.floors.empty() ? std::vector<double>() : in.floors.front().input.thresholds;
        QStringList header{"Floor", "Surveys", "Points", "Surveyed area"};
        std::vector<double> widths{3, 1.2, 1.1, 2};
        for (double t : thresholds) {
            // A threshold of -67 is titled "≥ -67 dBm".
            header << "≥ " + Q(FormatFixed(t, 0)) + " dBm";
            widths.push_back(1.4);
        }
        std::vector<QStringList> rows;
        size_t points = 0;
        double metres2 = 0;
        bool allMetres = true;
        for (const FloorReport& f : in.floors) {
            if (stopped())
                return interrupted;
            const FloorSummary s = SummarizeFloor(f.input);
            const PlanUnits units = UnitsOf(*f.input.plan);
            QStringList row{Q(f.name), QString::number(s.surveys), QString::number(s.points),
                            Q(units.Area(s.surveyedSquarePixels))};
            for (double share : s.shares)
                row << Q(FormatFixed(100.0 * share, 1)) + " %";
            rows.push_back(row);
            points += s.points;
            // The total is kept in square metres: 3200 square pixels at 0.05 m per pixel give 8
            // m².
            if (units.metresPerPixel)
                metres2 += s.surveyedSquarePixels * *units.metresPerPixel * *units.metresPerPixel;
            else
                allMetres = false;
        }
        // The surveys column is left blank. metres2 is already in square metres, so a scale of 1.0
        // prints it as it is, and the area is shown only when every floor had a scale.
        QStringList total{"All floors", "", QString::number(points),
                          allMetres ? Q(PlanUnits{1.0}.Area(metres2)) : QString("-")};
        rows.push_back(total);
        pages.Table(header, rows, widths);
        pages.Text("Surveyed area: the plan within the coverage radius of a point. Shares: of "
                   "each floor's surveyed area, from the best channel at every point" +
                       QString(allMetres ? "."
                                         : "; a floor without a scale is in plan pixels, "
                                           "so the building has no total area."),
                   0.8);

        // One section per floor, each on a new page. progress receives k + 1 of the total after
        // the section is composed.
        for (size_t k = 0; k < in.floors.size(); ++k) {
            if (stopped())
                return interrupted;
            const FloorReport& f = in.floors[k];
            pages.NewPage();
            pages.Text("Floor: " + Q(f.name), 2.0, true);
            ComposeReport(f.input, pages);
            if (in.progress)
                in.progress(k + 1, in.floors.size());
        }
    }
    // Checked again after the writer has closed, so a stop during the last floor still writes
    // nothing.
    if (stopped())
        return interrupted;
    // An empty buffer is taken as a failed write.
    if (pdf.isEmpty())
        return Error::Other("Cannot write the report '" + pdfPath + "'.", pdfPath);
    return WriteFileAtomically(
        pdfPath, std::span(reinterpret_cast<const uint8_t*>(pdf.constData()), size_t(pdf.size())));
}

} // namespace vc::analysis
