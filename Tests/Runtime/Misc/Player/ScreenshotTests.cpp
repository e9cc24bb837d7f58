// Screenshots: the request, the end-of-frame read-back through a fake
// frame buffer, and the PNG that lands on disk.
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsContext.h"
#include "Runtime/Misc/Player/CaptureScreenshot.h"
#include "Runtime/Misc/Player/PlayerLoop.h"
#include "Runtime/Misc/Player/PlayerManagerStubs.h"
#include "Runtime/Misc/Player/ScreenManager.h"
#include "Runtime/Utilities/File.h"
#include "Tests/Runtime/Misc/Player/PlayerManagerClasses.h"
#include "Tests/Runtime/Utilities/TemporaryFolder.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <gtest/gtest.h>

#include <png.h>

#include <filesystem>
#include <vector>

namespace
{
// Pixel (x, y), counted from the bottom row as GL counts, is
// (x, y, x + y, 255) modulo 256.
class PatternFrameBuffer : public ScreenPixelReader
{
public:
    // Each call is logged before the failure check, so reads counts attempts and not successes.
    // The pattern is built from the row and column inside the rectangle, which match screen
    // coordinates only when the rectangle starts at (0, 0), as it does in these tests.
    bool ReadScreenPixels(int x, int y, int width, int height, unsigned char* rgba) override
    {
        reads.push_back(Rectf(float(x), float(y), float(width), float(height)));
        if (fail)
            return false;
        for (int row = 0; row < height; ++row)
        {
            for (int column = 0; column < width; ++column)
            {
                // Rows are packed without padding, four bytes a pixel. In a 640 wide read, column
                // 2 of row 1 starts at byte (640 + 2) * 4 = 2568.
                unsigned char* pixel = rgba + (size_t(row) * width + column) * 4;
                pixel[0] = (unsigned char)(column);
                pixel[1] = (unsigned char)(row);
                pixel[2] = (unsigned char)(column + row);
                pixel[3] = 255;
            }
        }
        return true;
    }

    bool fail = false;
    std::vector<Rectf> reads;
};

// The default member values are the failure result: ok stays false unless the whole image was
// decoded.
struct DecodedPNG
{
    bool ok = false;
    png_uint_32 width = 0, height = 0;
    png_uint_32 format = 0;
    std::vector<unsigned char> rgb;
};

// Read in the file's own format, so that an alpha channel would show.
DecodedPNG ReadPNG(const std::string& path)
{
    DecodedPNG result;
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return result;
    result.width = image.width;
    result.height = image.height;
    // The stored format has to be copied before the next assignment replaces it with the requested
    // one. After that the pixels are decoded as three bytes each, whatever the file holds.
    result.format = image.format;
    image.format = PNG_FORMAT_RGB;
    // PNG_IMAGE_SIZE depends on image.format, so the buffer is sized after the format is set: 640
    // * 480 * 3 = 921600 bytes for the batch screen.
    result.rgb.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 tells libpng that the rows are packed tightly, top row first, which the
    // index arithmetic in the tests relies on.
    result.ok = png_image_finish_read(&image, nullptr, result.rgb.data(), 0, nullptr) != 0;
    return result;
}

class ScreenshotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartObjectModelWith(
            []
            {
                AttachPlayerManagerTestClasses();
                RegisterAllClasses();
            });
        m_Render = NewObject<RenderManager>();
        EXPECT_TRUE(SetManagerInSlot(kRenderManagerSlot, m_Render));
        // The screen manager is global and outlives a test, so it is put back to a fresh value
        // before the batch screen is set up. Otherwise a size left by an earlier test could carry
        // over.
        GetScreenManager() = ScreenManager();
        GetScreenManager().SetupBatchModeScreen();
        SetBaseDirectory(m_DataFolder.Path());
        // The global reader points at a member of this fixture, so TearDown has to take it away
        // before the fixture is destroyed.
        SetScreenPixelReader(&frameBuffer);
    }
    void TearDown() override
    {
        SetScreenPixelReader(nullptr);
        SetBaseDirectory("");
        DestroyObjectLocked(m_Render);
    }

    std::string DataFile(const std::string& name) const { return m_DataFolder / name; }

    PatternFrameBuffer frameBuffer;
    RenderManager* m_Render = nullptr;

private:
    TemporaryFolder m_DataFolder;
};

TEST_F(ScreenshotTest, TheBatchScreenIsWrittenAsAnUprightRGBPNGInTheDataFolder)
{
    QueueScreenshot("shot.png");
    CaptureScreenshotIfRequested();
    ASSERT_EQ(frameBuffer.reads.size(), 1u);
    EXPECT_EQ(frameBuffer.reads[0], Rectf(0, 0, 640, 480));

    const DecodedPNG png = ReadPNG(DataFile("shot.png"));
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 640u);
    EXPECT_EQ(png.height, 480u);
    EXPECT_EQ(png.format, png_uint_32(PNG_FORMAT_RGB));
    // The file's first row is the frame buffer's top row.
    for (const auto& [x, fileRow] : std::vector<std::pair<int, int>>{{0, 0}, {17, 0}, {639, 479}, {300, 200}})
    {
        // GL counts rows from the bottom and PNG from the top, so file row 0 is GL row 479 and
        // file row 479 is GL row 0. An image written without the flip would fail on the green
        // channel.
        const int glRow = 479 - fileRow;
        // For {300, 200} the offset is (200 * 640 + 300) * 3 = 384900. GL row 279 then gives red
        // 300 - 256 = 44, green 279 - 256 = 23 and blue 579 - 512 = 67.
        const unsigned char* pixel = &png.rgb[(size_t(fileRow) * 640 + x) * 3];
        EXPECT_EQ(pixel[0], (unsigned char)(x)) << x << "," << fileRow;
        EXPECT_EQ(pixel[1], (unsigned char)(glRow)) << x << "," << fileRow;
        EXPECT_EQ(pixel[2], (unsigned char)(x + glRow)) << x << "," << fileRow;
    }

    // Served once: the request is gone.
    CaptureScreenshotIfRequested();
    EXPECT_EQ(frameBuffer.reads.size(), 1u);
}

TEST_F(ScreenshotTest, ARequestDuringAFrameIsServedAtItsEndAndTheLastRequestWins)
{
    // The offscreen choice is made before the device is initialised, because the device is created
    // with the context chosen by then.
    SetUseOffscreenMasterContext(true);
    InitializeGfxDevice();
    QueueScreenshot("first.png");
    // This request gives a full path where the first gives a bare name, so both forms are accepted
    // as targets in the data folder.
    QueueScreenshot(DataFile("second.png"));
    PlayerLoop(true, true);
    DestroyGfxDevice();
    EXPECT_FALSE(std::filesystem::exists(DataFile("first.png")));
    EXPECT_TRUE(ReadPNG(DataFile("second.png")).ok);
}

TEST_F(ScreenshotTest, FailuresAreReportedAndDropTheRequest)
{
    struct Case
    {
        const char* what;
        const char* path;
        bool readFails;
        const char* message;
        int line;
    };
    // The first case fails in the reader. In the second the read succeeds and the write fails,
    // because the folder in the path does not exist and is not created.
    const Case cases[] = {
        {"the frame buffer cannot be read", "unread.png", true, "Failed to capture screen shot", 125},
        {"the file cannot be written", "no such folder/shot.png", false, "Failed to store screen shot", 92},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        frameBuffer.fail = c.readFails;
        LogCapture log;
        QueueScreenshot(c.path);
        CaptureScreenshotIfRequested();
        // The file utilities may name the path first; the screenshot's own report comes last.
        ASSERT_GE(log.Count(), 1u);
        const LogCapture::Entry entry = log.Entries().back();
        EXPECT_EQ(entry.message, c.message);
        EXPECT_EQ(entry.file, "Runtime/Misc/CaptureScreenshot");
        EXPECT_EQ(entry.line, c.line);
        EXPECT_FALSE(std::filesystem::exists(DataFile(c.path)));
        log.Clear();
        // A second call that logs nothing shows that the failed request was dropped and is not
        // tried again every frame.
        CaptureScreenshotIfRequested();
        EXPECT_EQ(log.Count(), 0u);
    }

    // Without a screen there is nothing to read.
    frameBuffer.fail = false;
    // The fake reader would now succeed even for an empty rectangle, so the reported failure has
    // to come from the capture code itself.
    m_Render->SetWindowRect(Rectf(0, 0, 0, 0));
    LogCapture log;
    QueueScreenshot("empty.png");
    CaptureScreenshotIfRequested();
    EXPECT_TRUE(log.Contains("Failed to capture screen shot"));
}
} // namespace
