/*
 * Composes the PDF coverage report and writes it. ComposeReport fills Pages in a fixed order:
 * title page and summary, a table of channels, coverage and noise-floor figures, requirements, one
 * landscape map per subject, the points table and an appendix. Each grid is worked out once and
 * reused. The main grid is of one channel or of the best channel at each point. The per-channel
 * grids feed both the table and the maps, and requirement grids exist only when no single channel
 * is chosen. One CoverageSettings value is shared, and its channel code is changed between grids,
 * so the order of those steps matters. WriteReport builds the PDF in memory and hands it to an
 * atomic file write.
 */
#include "analysis/report.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QPageSize>
#include <QPdfWriter>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

#include "analysis/cross_validation.h"
#include "analysis/noise_floor.h"
#include "analysis/number_format.h"
#include "analysis/report_pages.h"
#include "analysis/requirements.h"
#include "board/board.h"
#include "platform/file_io.h"

namespace vc::analysis {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// A code the board maps to no channel (0) is named by its number, as "code 48245".
QString ChannelName(uint32_t code) {
    const unsigned ch = CBoard::ChannelFromCode(code);
    return ch ? QString::number(ch) : "code " + QString::number(code);
}

QString Dbm(double v) {
    return Q(FormatDbm(v));
}

// An empty result means the points carry no times.
QString PointDates(const std::vector<const SurveyPoint*>& points) {
    const std::string dates = DatesOf(points);
    return dates.empty() ? QString("not known (the survey file holds no times)") : Q(dates);
}

// Each channel's estimated noise floor, and what it means for the figures.
void NoiseFloorSection(Pages& pages, const std::vector<const SurveyPoint*>& points) {
    pages.Text("Heard or not", 1.3, true);
    // Estimated from the same live points as the rest of the report.
    const std::map<uint32_t, double> floors = EstimateNoiseFloors(points);
    for (const std::string& l : NoiseFloorLines(floors))
        pages.Text(Q(l));
    pages.Text("A channel whose median at a point is within " + Q(FormatShortest(kHeardMarginDb)) +
                   " dB of its floor was not heard there: the point does not count as hearing "
                   "it and the maps show \"no signal\" around it. A channel whose quietest "
                   "place was above " +
                   Q(FormatShortest(kHighestNoiseFloorDbm)) +
                   " dBm never reached its floor and counts as heard wherever it has reports.",
               0.8);
}

// The requirements with their share of the surveyed area, pass or fail.
void RequirementsSection(Pages& pages, const std::vector<RequirementFigures>& figures) {
    pages.Text("Requirements", 1.3, true);
    std::vector<QStringList> rows;
    // One row per requirement, with its share of the surveyed area given to one decimal.
    for (const RequirementFigures& f : figures)
        rows.push_back({Q(f.requirement.name), Q(FormatShortest(f.requirement.levelDbm)),
                        Q(FormatShortest(100.0 * f.requirement.share)) + " %",
                        QString::number(f.passingPoints) + " of " + QString::number(f.points),
                        Q(FormatFixed(100.0 * f.passingAreaShare, 1)) + " %",
                        f.Passes() ? "pass" : "fail"});
    pages.Table({"Requirement", "dBm", "Of reports", "Points", "Area", "Result"}, rows,
                {2.2, 1, 1.2, 1.4, 1.2, 1});
    pages.Text("A requirement is met at a point when at least the share of the reports of its "
               "best heard channel (for the second channel, of the next best) are at or above "
               "the level. Area: the share of the surveyed area that meets it, from the points' "
               "shares interpolated as the coverage is. It passes when the whole surveyed area "
               "meets it.",
               0.8);
}

// No verdict leaves the cell empty; a failure is written in capitals.
QString PassText(const std::optional<bool>& pass) {
    return pass ? (*pass ? "pass" : "FAIL") : "";
}

} // namespace

// in.plan and in.survey are dereferenced and must be set. Only live points are counted, mapped and
// listed.
void ComposeReport(const ReportInput& in, Pages& pages) {
    const PlanImage& plan = *in.plan;
    const std::vector<const SurveyPoint*> points = in.survey->LivePoints();
    // A single chosen channel, or every code the survey holds.
    const std::vector<uint32_t> codes =
        in.channel ? std::vector<uint32_t>{*in.channel} : in.survey->Codes();
    const int w = plan.width, h = plan.height;
    // With no plan scale, lengths and positions stay in plan pixels.
    const PlanUnits units{plan.scale ? std::optional<double>(plan.scale->metresPerPixel)
                                     : std::nullopt};
    const SurveyArea* area = plan.area ? &*plan.area : nullptr;
    // settings.code starts as the chosen channel, or none for the best channel, and is changed in
    // the channel loop.
    CoverageSettings settings{in.channel, in.statistic, in.radius, in.cell, area};
    const std::string statName = StatisticName(in.statistic);
    // What the first map and the coverage figures are of: one channel, or the best
    // channel at each point.
    const QString subject = in.channel ? "Channel " + ChannelName(*in.channel) : "Best channel";
    const CoverageGrid mainGrid = CoverageOf(points, w, h, settings);
    const CoverageFigures mainFigures = ComputeFigures(mainGrid, in.thresholds);
    std::vector<RequirementFigures> requirements;
    std::vector<CoverageGrid> requirementGrids;
    // Requirements are only worked out for the best-channel report.
    if (!in.channel) // a requirement is of the best heard channels, not of one channel
        for (const Requirement& r : in.requirements) {
            requirementGrids.push_back(RequirementGrid(points, w, h, settings, r));
            // The figures are taken from back() right after push_back. Addresses of these grids
            // are taken only later, once the vector no longer grows.
            requirements.push_back(RequirementFiguresOf(points, requirementGrids.back(), r));
        }
    // How good the map is: given, or by leave-one-out of the report's subject.
    std::vector<std::string> accuracy = in.accuracy;
    // With no given accuracy, one line is worked out here, so accuracy.front() below always
    // exists.
    if (accuracy.empty())
        accuracy.push_back(
            AccuracyLine(LeaveOneOut(SamplesOf(points, in.channel, in.statistic), in.radius)));
    // The title page: whom it is for, when and with what it was measured, and the
    // summary a customer reads first.
    if (in.channel)
        pages.Text(subject, 1.5, true);
    pages.Gap(0.5);
    // Customer, site and surveyor each get a line only when filled in.
    for (const auto& [label, value] :
         {std::pair{"Customer: ", &in.title.customer}, std::pair{"Site: ", &in.title.site},
          std::pair{"Surveyor: ", &in.title.surveyor}})
        if (!value->empty())
            pages.Text(label + Q(*value), 1.2);
    pages.Text("Surveyed: " + PointDates(points), 1.2);
    pages.Text("Measuring board: " +
                   (in.board.firmware.empty() && in.board.serial.empty()
                        ? QString("not recorded with the survey")
                        : "firmware " +
                              (in.board.firmware.empty() ? "not known" : Q(in.board.firmware)) +
                              ", serial number " +
                              (in.board.serial.empty() ? "not known" : Q(in.board.serial))),
               1.2);
    pages.Gap(0.5);
    for (size_t i = 0; i < in.survey->Size(); ++i) {
        const SurveyReader& sv = in.survey->Survey(i);
        const std::string dates = SurveyDates(sv);
        pages.Text("Survey: " + Q(sv.Path()) + " (" + QString::number(sv.LivePoints().size()) +
                   " points" + (dates.empty() ? "" : ", " + Q(dates)) + ")");
    }
    pages.Text("Plan: " + Q(plan.path) + " (" + QString::number(w) + " x " + QString::number(h) +
               " pixels)");
    pages.Text(plan.scale ? "Scale: " + Q(FormatShortest(plan.scale->metresPerPixel)) +
                                " m per plan pixel; positions, lengths and areas in metres."
                          : QString("Scale: not set for this plan; positions, lengths and "
                                    "areas are in plan pixels (set one with "
                                    "vellacorn-coverage scale)."));
    // Deleted points are the survey's total minus the live ones.
    pages.Text("Points: " + QString::number(points.size()) + " live (" +
               QString::number(in.survey->PointCount() - points.size()) + " deleted)");
    pages.Text("Made " + QDateTime::currentDateTime().toString(Qt::ISODate));
    for (const std::string& n : in.notes)
        pages.Text(Q(n), 1.0, true);
    pages.Gap(1);

    pages.Text("Summary", 1.3, true);
    std::vector<QStringList> rows;
    // Given summary rows come first, then the requirements, and otherwise one row per coverage
    // threshold.
    if (!in.summary.empty()) {
        for (const SummaryRow& r : in.summary)
            rows.push_back({Q(r.what), Q(r.result), PassText(r.pass)});
    } else if (!requirements.empty()) {
        for (const RequirementFigures& f : requirements)
            rows.push_back(
                {"Requirement " + Q(f.requirement.name) + ": " +
                     Q(FormatShortest(f.requirement.levelDbm)) + " dBm",
                 Q(FormatFixed(100.0 * f.passingAreaShare, 1)) + " % of the surveyed area",
                 PassText(f.Passes())});
    } else {
        for (const ThresholdFigures& t : mainFigures.thresholds)
            rows.push_back({subject + " at or above " + Q(FormatFixed(t.thresholdDbm, 0)) + " dBm",
                            Q(FormatFixed(100.0 * t.shareAtOrAbove, 1)) + " % of the surveyed area",
                            ""});
    }
    pages.Table({"", "Result", ""}, rows, {3.2, 2.2, 0.6});
    for (const std::string& a : accuracy)
        pages.Text(Q(a));

    // Per channel: how it was heard, and how much of its surveyed area it covers.
    pages.NewPage(QPageLayout::Portrait);
    pages.Text("Channels", 1.3, true);
    rows.clear();
    // Each channel's grid is worked out once, for its row here and its map below.
    std::vector<CoverageGrid> channelGrids;
    // channelGrids is filled in the order of codes, and the maps below look grids up by that
    // index.
    for (uint32_t code : codes) {
        settings.code = code;
        channelGrids.push_back(CoverageOf(points, w, h, settings));
        const CoverageFigures f = ComputeFigures(channelGrids.back(), in.thresholds);
        std::vector<double> medians;
        // best only appears in the table when n > 0, so the starting value is never shown.
        double best = -1e9;
        uint64_t readings = 0;
        for (const SurveyPoint* p : points)
            if (const ChannelFigures* c = p->Channel(code); c && c->heard) {
                medians.push_back(c->medianDbm);
                best = std::max(best, c->maxDbm);
                readings += c->count;
            }
        std::sort(medians.begin(), medians.end());
        // Of an even count, the mean of the two middle values, as a point's own median.
        const size_t n = medians.size();
        // Example: medians -70, -66, -60, -58 give (-66 + -60) / 2 = -63; with an odd count both
        // indexes land on the middle value.
        const double median = n ? (medians[(n - 1) / 2] + medians[n / 2]) / 2 : 0;
        QStringList row{ChannelName(code), QString::number(n), QString::number(readings),
                        n ? Dbm(best) : "-", n ? Dbm(median) : "-"};
        // One share per threshold, in the order of in.thresholds, matching the header columns
        // added below.
        for (const ThresholdFigures& t : f.thresholds)
            row << Q(FormatFixed(100.0 * t.shareAtOrAbove, 1)) + " %";
        rows.push_back(row);
    }
    QStringList header{"Channel", "Points", "Reports", "Max dBm", "Median dBm"};
    std::vector<double> widths{1.2, 1, 1.2, 1.2, 1.4};
    for (double t : in.thresholds) {
        header << "≥ " + Q(FormatFixed(t, 0)) + " dBm";
        widths.push_back(1.5);
    }
    pages.Table(header, rows, widths);
    pages.Text("Points: live points that heard the channel. Max: the strongest report. "
               "Median: the median over the points of each point's median. Shares: of the "
               "channel's surveyed area, from its " +
                   Q(statName) + " map.",
               0.8);

    // Restored to the chosen channel before the overlap, which is only worked out for the
    // best-channel report.
    settings.code = in.channel;
    const OverlapFigures overlap =
        in.channel ? OverlapFigures{} : OverlapOf(points, codes, w, h, settings);
    pages.Gap(1);
    pages.Text("Coverage figures (" + subject.toLower() +
                   (in.channel ? QString(")") : QString(" at each point)")),
               1.3, true);
    for (const std::string& l : FigureLines(mainFigures, mainGrid.Cell(), units))
        pages.Text(Q(l));
    pages.Text(Q(SurveyedAreaLine(area, in.radius, mainGrid, units)));
    for (const std::string& l : OverlapLines(overlap))
        pages.Text(Q(l));
    pages.Text("The board measures one total power per channel: access points sharing a "
               "channel cannot be told apart by it.",
               0.8);
    pages.Gap(1);
    pages.Text("Map accuracy", 1.3, true);
    for (const std::string& a : accuracy)
        pages.Text(Q(a));
    pages.Gap(1);
    NoiseFloorSection(pages, points);
    if (!requirements.empty()) {
        pages.Gap(1);
        RequirementsSection(pages, requirements);
    }

    // The maps, each across a landscape page: the report's subject, then each channel,
    // the 2.4 GHz channels heard and the requirements.
    auto map = [&](MapPicture m) {
        m.plan = &plan;
        m.points = points;
        pages.NewPage(QPageLayout::Landscape);
        pages.Picture(RenderMap(m), pages.Left());
    };
    auto coverageMap = [&](const CoverageGrid& grid, const std::string& accuracyLine,
                           const std::string& title) {
        MapPicture m;
        m.grid = &grid;
        m.title = title;
        // Only the first threshold is drawn on a map.
        if (!in.thresholds.empty())
            m.thresholdDbm = in.thresholds.front();
        m.accuracy = accuracyLine;
        map(m);
    };
    // The main map carries the first accuracy line: the given one, or the leave-one-out line
    // worked out above.
    coverageMap(mainGrid, accuracy.front(),
                (subject + ", ").toStdString() + statName + " total power");
    // A single-channel report skips the per-channel and overlap maps, since its main map already
    // shows that channel.
    if (!in.channel) {
        for (size_t i = 0; i < codes.size(); ++i)
            coverageMap(
                channelGrids[i],
                AccuracyLine(LeaveOneOut(SamplesOf(points, codes[i], in.statistic), in.radius)),
                "Channel " + ChannelName(codes[i]).toStdString() + ", " + statName +
                    " total power");
        // The overlap map is left out when no cell was surveyed.
        if (overlap.surveyedCells) {
            MapPicture m;
            m.grid = &overlap.counts;
            m.overlap = true;
            m.overlapMax = overlap.channels;
            m.title = "2.4 GHz channels heard above -82 dBm";
            map(m);
        }
    }
    for (size_t i = 0; i < requirements.size(); ++i) {
        MapPicture m;
        // requirementGrids and requirements share indexes; the grid is addressed only now that the
        // vector is complete.
        m.grid = &requirementGrids[i];
        m.requiredPercent = PassingPercent(requirements[i].requirement);
        m.requirement = RequirementWording(requirements[i].requirement);
        m.title = "Requirement " + requirements[i].requirement.name + ": " +
                  FormatFixed(100.0 * requirements[i].passingAreaShare, 1) +
                  " % of the surveyed area passes";
        map(m);
    }

    // Every point with its readings, where it is in the plan's own units.
    pages.NewPage(QPageLayout::Portrait);
    pages.Text("Points and their readings (dBm)", 1.3, true);
    rows.clear();
    // Metres to one decimal with a scale, whole plan pixels without one: at 0.05 m per pixel, x =
    // 1234 reads 61.7.
    auto position = [&](int32_t v) {
        return units.metresPerPixel ? Q(FormatFixed(v * *units.metresPerPixel, 1))
                                    : QString::number(v);
    };
    for (const SurveyPoint* p : points) {
        // The best channel is found once per point and then marked by address among its channels.
        const ChannelFigures* best = p->Best(in.statistic);
        const QString at = QString::number(p->scan + 1);
        bool any = false;
        for (const ChannelFigures& c : p->channels) {
            // A single-channel report lists only that channel of each point.
            if (in.channel && c.code != *in.channel)
                continue;
            any = true;
            const std::optional<double> snr = c.SnrDb();
            rows.push_back({at, position(p->x), position(p->y), ChannelName(c.code),
                            QString::number(c.count), Dbm(c.maxDbm), Dbm(c.medianDbm),
                            Dbm(c.p10Dbm), snr ? Dbm(*snr) : "-",
                            c.maxRangeDbm ? Dbm(*c.maxRangeDbm) : "-",
                            &c == best ? "best" : (c.heard ? "" : "not heard")});
        }
        // A point with no listed channel still gets a row, so every live point appears in the
        // table.
        if (!any)
            rows.push_back(
                {at, position(p->x), position(p->y), "none", "0", "", "", "", "", "", ""});
    }
    const QString unit = units.metresPerPixel ? " (m)" : " (px)";
    pages.Table({"Point", "x" + unit, "y" + unit, "Channel", "Reports", "Max", "Median", "P10",
                 "SNR", "Range max", ""},
                rows, {1, 1.1, 1.1, 1.2, 1.2, 1.1, 1.2, 1.1, 1, 1.5, 1.5});
    pages.Text("SNR: the median over the channel's estimated noise floor, in dB.", 0.8);
    pages.Text(QString("x, y: from the plan's top-left corner, x to the right, y down the "
                       "plan, in ") +
                   (units.metresPerPixel ? "metres." : "plan pixels (the plan has no scale)."),
               0.8);

    // How the figures were made, for the reader who asks.
    pages.Gap(1);
    pages.Text("Appendix: how the figures were made", 1.3, true);
    // The appendix gives the radius and cell size through units, so they read in metres or plan
    // pixels to match the rest.
    pages.Text("Coverage: the " + Q(statName) +
               " of the total power of the reports at each point, inverse-distance "
               "weighted (weights 1/d²) over the points within a radius of " +
               Q(units.Length(in.radius)) + ", in cells of " + Q(units.Length(in.cell)) +
               "; a place farther than the radius from every point is not surveyed and "
               "not painted.");
    for (const std::string& m : in.method)
        pages.Text(Q(m));
    for (const std::string& l : NoiseFloorLines(EstimateNoiseFloors(points)))
        pages.Text("Noise floor: " + Q(l));
    for (const std::string& a : accuracy)
        pages.Text(Q(a));
    pages.Text("Numbers: powers are given in whole dBm, cut toward zero as the collector "
               "shows them (a maximum of -76.7 dBm reads -76); shares and pass or fail are "
               "worked out on the exact values, which the board gives in sixteenths of a "
               "dBm.");
}

std::string WriteReport(const ReportInput& in, const std::string& pdfPath) {
    // The pages are composed in memory and the file written by rename, so a failure
    // never leaves half a report under its name.
    QByteArray pdf;
    QBuffer buffer(&pdf);
    // The PDF is gathered in this byte array; nothing goes to pdfPath until the whole report is
    // composed.
    buffer.open(QIODevice::WriteOnly);
    {
        // The writer and pages live only inside this block, and pdf is read only after it closes.
        QPdfWriter writer(&buffer);
        SetUpReportWriter(writer,
                          "Coverage report: " +
                              Q(std::filesystem::path(in.survey->Survey(0).Path()).filename()));
        Pages pages(writer);
        // A Pages that cannot start leaves the file untouched and returns the error.
        if (!pages.Ok())
            return "Cannot write the report '" + pdfPath + "'.";
        // The report heading is written before ComposeReport adds its first line.
        pages.Text("Coverage report", 2.0, true);
        ComposeReport(in, pages);
    }
    // An empty buffer counts as a failure, so an empty file is never written.
    if (pdf.isEmpty())
        return "Cannot write the report '" + pdfPath + "'.";
    // Describe turns the result of the atomic write into the message returned, the same as the
    // errors above.
    return Describe(WriteFileAtomically(
        pdfPath, std::span(reinterpret_cast<const uint8_t*>(pdf.constData()), size_t(pdf.size()))));
}

} // namespace vc::analysis
