// The simulator view's document settings in text form, and the menu commands, dialogs and drags that
// turn the user's choices into records.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QStringList>

#include "app/core/persistent_picture.h"
#include "app/core/prompt_service.h"
#include "app/core/qv_debug.h"
#include "app/history/history.h"
#include "app/lighting_editor/simulator/lumet_numbers.h"
#include "app/lighting_editor/simulator/lumet_simulator.h"
#include "app/lighting_editor/simulator/lumet_simulator_control.h"
#include "app/lighting_editor/tracks/qv_rgb_value.h"
#include "app/qvlib/qvlib.h"
#include "platform/bitmap/qimage_bitmap.h"
#include "platform/strings/bstr.h"

namespace {

const QString kBackgroundColor = "Sim Background Color";
const QString kBackgroundImage = "Sim Background Image";
const QString kLightImage = "Sim Light Image";
const QString kLightPosition = "Sim Light Position";
const QString kLightPositionAll = "Sim Light Position [All]";
const QString kBackgroundName = "Background";

const QString kPictureFilter =
    "All Picture Files|*.bmp;*.gif;*.jpg;*.jpeg"
    "|Bitmaps (*.bmp)|*.bmp"
    "|GIF Images (*.gif)|*.gif"
    "|JPEG Images (*.jpg;*.jpeg)|*.jpg;*.jpeg"
    "|All Files (*.*)|*.*";

// A picture is read from a regular file only: opening a FIFO waits for a writer, and a device may
// never end. The file is opened without waiting and checked again once open, so one swapped for
// something else since the check is refused too. file keeps the path, so the reader still takes
// the name's suffix as its first guess of the format.
bool OpenRegularFile(const QString& path, QFile& file) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    const int fd = open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return false;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        close(fd);
        return false;
    }
    return true;
}

// A picture's text runs to tens of millions of characters: it crosses between QString and the
// library's string with one copy and is compared where it lies.
QString Bstr16(const qvstr::OwnedBstr& text) {
    return QString(reinterpret_cast<const QChar*>(text.get()),
                   static_cast<qsizetype>(SysStringLen(text.get())));
}

QStringView View(const qvstr::OwnedBstr& text) {
    return QStringView(text.get(), static_cast<qsizetype>(SysStringLen(text.get())));
}

std::u16string_view Units(const QString& text) {
    return std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                               static_cast<size_t>(text.size()));
}

// "x,y" from a position text: exactly two whole numbers within 32 bits.
bool ReadPosition(const QString& value, int32_t& x, int32_t& y) {
    const QStringList parts = value.split(',');
    if (parts.size() != 2) {
        return false;
    }
    const auto px = LumetNumbers::ReadWhole(parts[0]);
    const auto py = LumetNumbers::ReadWhole(parts[1]);
    if (!px || !py) {
        return false;
    }
    x = *px;
    y = *py;
    return true;
}

// "r,g,b" from a colour text: exactly three whole numbers 0 to 255.
bool ReadColour(const QString& value, int32_t& colour) {
    const QStringList parts = value.split(',');
    if (parts.size() != 3) {
        return false;
    }
    int32_t rgb[3];
    for (int i = 0; i < 3; ++i) {
        const auto part = LumetNumbers::ReadWhole(parts[i]);
        if (!part || *part < 0 || *part > 255) {
            return false;
        }
        rgb[i] = *part;
    }
    colour = rgb[0] + 256 * rgb[1] + 65536 * rgb[2];
    return true;
}

QString ColourText(int32_t colour) {
    QVRgbValue rgb;
    rgb.FromColor(colour);
    return QString("%1,%2,%3").arg(rgb.Red).arg(rgb.Green).arg(rgb.Blue);
}

bool UsablePictureSize(const QSize& size) {
    return size.width() > 0 && size.height() > 0 && size.width() < LumetSimulatorControl::kPictureSizeLimit &&
           size.height() < LumetSimulatorControl::kPictureSizeLimit;
}

void RefusePictureSize(const QSize& size) {
    Prompts::ShowError(QString("The picture is %1 x %2 pixels. The simulator takes pictures of 1 to %3 "
                               "pixels in each direction.")
                           .arg(size.width())
                           .arg(size.height())
                           .arg(LumetSimulatorControl::kPictureSizeLimit - 1));
}

}  // namespace

QString LumetSimulatorControl::PictureText(QImage picture) {
    QvBitmap bitmap = qvbitmap::DescribeImage(picture);
    QVLib::SetImage(&bitmap);
    qvstr::OwnedBstr text;
    QVLib::SaveImage(text.address());
    return Bstr16(text);
}

QString LumetSimulatorControl::LightName(int32_t channel) const {
    return QString::number(channel);
}

QString LumetSimulatorControl::ImageSetting(const QString& cacheName) {
    qvstr::OwnedBstr name(Units(cacheName));
    QVLib::UncacheImage(name.address());
    PictureSetting& picture = pictures_[cacheName];
    if (!picture.saved) {
        // A document's text can give a picture without being the text the library writes for it (a
        // trailing "=", bytes beyond the pixels); the setting reads as the library writes it.
        qvstr::OwnedBstr text;
        QVLib::SaveImage(text.address());
        if (View(text) != picture.text) {
            picture.text = Bstr16(text);
        }
        picture.saved = true;
    }
    return picture.text;
}

void LumetSimulatorControl::SetImageSetting(const QString& cacheName, const QString& text) {
    {
        // Freed before the picture is drawn: it is as large as the text.
        qvstr::OwnedBstr value(Units(text));
        QVLib::LoadImage(value.address());
    }
    qvstr::OwnedBstr name(Units(cacheName));
    QVLib::CacheImage(name.address());
    // The empty text is the one the library writes for no picture.
    pictures_[cacheName] = PictureSetting{text, text.isEmpty()};
}

QString LumetSimulatorControl::Changes(int32_t channel, const QString& propertyName) {
    if (propertyName == kBackgroundColor) {
        return ColourText(backColor_);
    }
    if (propertyName == kBackgroundImage) {
        return ImageSetting(kBackgroundName);
    }
    if (propertyName == kLightImage) {
        return LightExists(channel) ? ImageSetting(LightName(channel)) : QString();
    }
    if (propertyName == kLightPosition) {
        return LightExists(channel) ? QString("%1,%2").arg(lightX_[channel]).arg(lightY_[channel])
                                    : QString();
    }
    if (propertyName == kLightPositionAll) {
        QStringList positions;
        for (int32_t k = 1; k <= mySimulator_->ChannelCount(); ++k) {
            positions.append(Changes(k, kLightPosition));
        }
        return positions.join(';');
    }
    return QString();
}

void LumetSimulatorControl::SetChanges(int32_t channel, const QString& propertyName, const QString& value) {
    if (propertyName == kBackgroundColor) {
        int32_t colour = 0;
        if (ReadColour(value, colour)) {
            SetBackColor(colour);
        }
    } else if (propertyName == kBackgroundImage) {
        SetImageSetting(kBackgroundName, value);
        DrawBackground();
    } else if (propertyName == kLightImage) {
        if (LightExists(channel)) {
            SetImageSetting(LightName(channel), value);
            // The light takes its new size, the placing uses it, and the drawing blends it in at its
            // place. Sizing is all that a drawing before the placing would leave behind: the drawing
            // after it writes every pixel of the light again.
            SizeLight(channel);
            PlaceLight(channel);
            DrawLight(channel);
        }
    } else if (propertyName == kLightPosition) {
        SetLightPosition(channel, value);
    } else if (propertyName == kLightPositionAll) {
        if (value.isEmpty()) {
            return;
        }
        // Applied only when every part reads, so a damaged text moves no light.
        const QStringList parts = value.split(';');
        if (parts.size() > mySimulator_->ChannelCount()) {
            return;
        }
        int32_t x = 0;
        int32_t y = 0;
        for (const QString& part : parts) {
            if (!ReadPosition(part, x, y)) {
                return;
            }
        }
        for (int32_t i = 0; i < static_cast<int32_t>(parts.size()); ++i) {
            SetLightPosition(i + 1, parts[i]);
        }
    }
}

bool LumetSimulatorControl::SetLightPosition(int32_t channel, const QString& value) {
    int32_t x = 0;
    int32_t y = 0;
    if (!LightExists(channel) || !ReadPosition(value, x, y)) {
        return false;
    }
    lightX_[channel] = x;
    lightY_[channel] = y;
    PlaceLight(channel);
    DrawLight(channel);
    return true;
}

void LumetSimulatorControl::RecordChange(int32_t channel, const QString& name, const QString& text) {
    QVDebug::Assert(historyObject_ && host_);
    // A picture's record holds its old and its new text, tens of megabytes each: the history refuses
    // one that the document file could not hold. Only a dragged light shows a change before it is
    // recorded: refused, it goes back to where the document keeps it.
    if (!historyObject_->Record(host_->MakeTextChange(channel, name, text), false) &&
        name == kLightPosition && LightExists(channel)) {
        PlaceLight(channel);
    }
}

void LumetSimulatorControl::ChangePicture(const QString& name, int32_t channel) {
    FileRequest request;
    request.title = "Change Picture";
    request.filter = kPictureFilter;
    const std::optional<FileAnswer> answer = PromptService::Current().OpenFile(request);
    if (!answer) {
        return;
    }
    QString text;
    if (!ReadPictureFile(answer->path, text)) {
        return;
    }
    if (text != Changes(channel, name)) {
        RecordChange(channel, name, text);
    }
}

bool LumetSimulatorControl::ReadPictureFile(const QString& path, QString& text) {
    QFile file(path);
    if (!OpenRegularFile(path, file)) {
        Prompts::ShowError("Could not read the picture file.");
        return false;
    }
    QImageReader reader(&file);
    // The size from the file's header, before any pixels are decoded.
    const QSize declared = reader.size();
    if (declared.isValid() && !UsablePictureSize(declared)) {
        RefusePictureSize(declared);
        return false;
    }
    QImage picture;
    if (!reader.read(&picture)) {
        Prompts::ShowError("Could not read the picture file.");
        return false;
    }
    if (!UsablePictureSize(picture.size())) {
        RefusePictureSize(picture.size());
        return false;
    }
    text = PictureText(std::move(picture));
    return true;
}

void LumetSimulatorControl::ResetPicture(const QString& name, int32_t channel) {
    if (!Changes(channel, name).isEmpty()) {
        RecordChange(channel, name, QString());
    }
}

void LumetSimulatorControl::SetBackgroundColor() {
    ColorRequest request;
    request.title = "Set Background Color";
    request.initial = QVRgbValue::Of(backColor_).ToQColor();
    const std::optional<QColor> chosen = PromptService::Current().ChooseColor(request);
    if (!chosen) {
        return;
    }
    const auto colour = static_cast<int32_t>(QVRgbValue::Of(*chosen).value());
    if (colour != backColor_) {
        RecordChange(0, kBackgroundColor, ColourText(colour));
    }
}

void LumetSimulatorControl::Commit() {
    if (dragIndex_ != 0) {
        EndDrag(dragIndex_);
    }
}

void LumetSimulatorControl::EndDrag(int32_t channel) {
    dragIndex_ = 0;
    lightDrag_.End();
    PersistentPicture* light = lightPicture_[channel];
    const int32_t x = PixelX(light->x(), light->width());
    const int32_t y = PixelY(light->y(), light->height());
    if (x != lightX_[channel] || y != lightY_[channel]) {
        RecordChange(channel, kLightPosition, QString("%1,%2").arg(x).arg(y));
    }
}
