// A site view on a small plan of our own, with the platform's dialogs scripted.
#pragma once

#include <QDir>
#include <QScrollBar>
#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "board/board.h"
#include "link/frame.h"
#include "site/bitmap_file.h"
#include "site/compress_writer.h"
#include "site/projection.h"
#include "site/site_plan.h"
#include "support/fake_platform.h"
#include "support/qt_app.h"
#include "support/recording_sink.h"
#include "view/site_view.h"

namespace vc::test {

// The plan's own colour, so a test can tell plan pixels from anything drawn on it.
inline const QColor kPlanColour{250, 240, 200};

// Writes a projection file of a width x height plan in kPlanColour.
inline std::string WriteProjection(const QString& dir, int width, int height) {
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = uint8_t(kPlanColour.red());
        rgb[i + 1] = uint8_t(kPlanColour.green());
        rgb[i + 2] = uint8_t(kPlanColour.blue());
    }
    auto bmp = EncodeBitmap24(width, height, rgb.data(), size_t(width) * 3);
    auto stream = CompressStream(bmp);
    ProjectionHeader h{uint32_t(width), uint32_t(height), 24, uint32_t(bmp.size())};
    auto header = EncodeProjectionHeader(h);
    std::string path = (dir + "/plan.mpj").toStdString();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
    out.write(reinterpret_cast<const char*>(stream->data()), std::streamsize(stream->size()));
    return path;
}

class SiteViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApp();
        ASSERT_TRUE(dir.isValid());
        CBoard& b = TheBoard();
        b.SetFrameSink(&sink);
        b.scanActive = 0;
        b.reportCount = 0;
        b.lastTotalPower = 0;
        b.lastRangePower = 0;
        b.currentChannel = 0;
        // Scan commands an earlier test left unanswered are given up, as the link
        // watch gives them up; no I/O thread runs yet to do it.
        b.AbandonScan();
        b.Tick();
        plan = CSitePlan();
        view = std::make_unique<CSiteView>(TheBoard());
        view->runDialog = [this](QDialog&) { return dialogAnswer; };
    }
    void TearDown() override {
        view.reset();
        TheBoard().SetFrameSink(nullptr);
        plan = CSitePlan();
    }

    void LoadPlan(int width = 1000, int height = 800) {
        ASSERT_TRUE(view->OpenProjectionFile(WriteProjection(dir.path(), width, height)));
    }
    // A new survey file with points logged at plan positions with maxima (1/16 dBm).
    void LogPoints(const std::vector<std::tuple<int, int, int16_t>>& points) {
        ASSERT_TRUE(view->OpenDataFile((dir.path() + "/survey.rsv").toStdString(), 0));
        CBoard& b = TheBoard();
        b.scanChannelCount = 1;
        b.reportsPerChannel = 1;
        b.scanChannels[0] = 48240;
        b.currentChannel = 48240; // reports go to slot 0
        for (const auto& [x, y, power] : points) {
            view->siteData->SetPosition(x, y);
            // The point's maximum is its written report's: one report of that power.
            Report fields;
            fields.totalPower = power;
            const ReportRecord record = fields.Encode();
            std::vector<uint8_t> report(record.begin(), record.end());
            report.push_back(PacketCheck(PKT_REPORT, report.data(), kReportSize));
            b.HandlePacket(PKT_REPORT, report.data(), uint32_t(report.size()));
            view->siteData->LogScan(b);
        }
    }
    QColor Pixel(const QImage& img, int x, int y) { return QColor(img.pixel(x, y)); }

    QTemporaryDir dir;
    FakePlatform fake;
    RecordingSink sink;
    std::unique_ptr<CSiteView> view;
    int dialogAnswer = 1;
};

} // namespace vc::test
