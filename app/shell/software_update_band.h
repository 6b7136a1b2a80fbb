#pragma once

// The band along the bottom of the main window that drives the shared library's update check: it
// polls the check, offers a new version with its change log, downloads it when the user agrees and
// finally asks for a restart. It slides in and out of view and stays out of view while it has
// nothing to say. Whether it checks at all is QVOptions::GetAutopatch, fixed off in this edition.
//
// The host places the band on creation, on every resize and on every MoveRequested: top at the
// bottom of its client area plus DesiredTop, height DesiredHeight, the full client width, shown only
// while DesiredTop is negative. Lengths are twips.

#include <QWidget>
#include <cstdint>
#include <memory>

#include "app/core/qv_utilities.h"
#include "app/shell/update_band.h"

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

class SoftwareUpdateBand : public UpdateBand {
    Q_OBJECT
  public:
    explicit SoftwareUpdateBand(QWidget* parent = nullptr);
    // Releases any running check.
    ~SoftwareUpdateBand() override;

    // How far above the host's bottom edge the band's top stands (0 or negative).
    int32_t DesiredTop() const override;
    // The room the host gives the band.
    int32_t DesiredHeight() const override;
    // Starts sliding towards the new height.
    void SetDesiredHeight(int32_t value);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    friend struct SoftwareUpdateBandTestAccess;

    // The values of mode.
    enum Mode : int32_t {
        kHidden = 0,
        kOffering = 1,
        kDownloading = 3,
        kDownloadingHidden = 4,
        kRestartNeeded = 5,
        kError = 6,
    };

    // One poll of the check; true while polling should go on.
    bool Poll();
    void SetMode(int32_t m);
    void SetMainShown(bool shown);
    void SetDetailsShown(bool shown);
    void ApplyRegionHeights();
    void AnimationStep();
    void LayoutBand();
    void LayoutMainRegion();
    void LayoutDetailsRegion();

    void SoftwareUpdateTimerTick();
    void DownloadHideTimerTick();
    void YesClicked();
    void NoClicked();
    void DetailsClicked();
    void RestartClicked();

    int32_t mode = kHidden;
    int32_t lastState = 0;
    bool mainShown = false;
    bool detailsShown = false;
    float visibleHeight = 0;
    float targetHeight = 0;
    float reservedHeight = 0;
    std::unique_ptr<QVFrameTimer> frameTimer;  // made at the first slide

    QWidget* mainRegion;
    QFrame* mainRegionDividerLine;
    QLabel* notifyLabel;
    QWidget* yesNoButtons;
    QPushButton* yesButton;
    QPushButton* noButton;
    QPushButton* detailsButton;
    QPushButton* restartButton;
    QWidget* detailsRegion;
    QFrame* detailsRegionDividerLine;
    QPlainTextEdit* changeLogText;
    QTimer* softwareUpdateTimer;
    QTimer* downloadHideTimer;
    QTimer* animationTimer;
};
