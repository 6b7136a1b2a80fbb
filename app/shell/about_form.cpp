/*
 * Builds the about box once, in its constructor: it creates the named child widgets, fills them
 * from the branding (window icon, logo, product name) and places them through Layout in twips
 * below the logo. The dialog deletes itself when closed. The constructor connects both the OK
 * button and a click on the logo; label2_ and label3_ are created but hidden by Layout.
 */
#include "app/shell/about_form.h"

#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "app/core/branding.h"
#include "app/core/branding_form.h"
#include "app/core/picture_box.h"
#include "app/core/qv_utilities.h"
#include "app/core/twips.h"
#include "app/shell/hyperlink_control.h"

namespace {

// The logo's margin from the box's left and top edges.
constexpr int kLogoMargin = 8;

}  // namespace

AboutForm::AboutForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutForm"));
    setAttribute(Qt::WA_DeleteOnClose);

    logo_ = new PictureBox(this);
    logo_->setObjectName(QStringLiteral("Logo"));
    label1_ = new QLabel(this);
    label1_->setObjectName(QStringLiteral("Label1"));
    QFont word = label1_->font();
    word.setBold(true);
    word.setPointSizeF(word.pointSizeF() * 1.5);
    label1_->setFont(word);
    label2_ = new QLabel(this);
    label2_->setObjectName(QStringLiteral("Label2"));
    label3_ = new QLabel(this);
    label3_->setObjectName(QStringLiteral("Label3"));
    link_ = new HyperlinkControl(this);
    link_->setObjectName(QStringLiteral("HyperlinkControl1"));
    okButton_ = new QPushButton(QStringLiteral("OK"), this);
    okButton_->setObjectName(QStringLiteral("btnOK"));
    okButton_->setDefault(true);

    BrandingForm& branding = BrandingForm::Get();
    setWindowIcon(branding.Icon());
    logo_->setPixmap(branding.LogoPicture());
    logo_->adjustSize();
    logo_->move(kLogoMargin, kLogoMargin);

    setWindowTitle(QStringLiteral("About ") + Branding::ProductName);
    label1_->setText(Branding::ProductName);
    label1_->adjustSize();
    Layout();

    // Because WA_DeleteOnClose is set above, closing through OK also deletes the dialog.
    connect(okButton_, &QPushButton::clicked, this, &QDialog::close);
    connect(logo_, &PictureBox::clicked, this, [] { QVOS::OpenDocument(Branding::BrandURL); });
}

void AboutForm::Layout() {
    // From the top, in twips: the product word under the logo, the link under it.
    double y = std::nearbyint(Twips::FromPixels(logo_->height()) + 345.0);
    // Example: a logo 1200 twips tall puts the product name at 1545 twips, the link at 2025 twips
    // and the box's bottom at 2400 twips.
    label1_->move(logo_->x(), Twips::ToPixels(y));
    y += 480;
    link_->SetCaption(Branding::BrandURL);
    link_->move(logo_->x(), Twips::ToPixels(y));
    y += 375;

    label2_->hide();
    label3_->hide();

    // The box is as wide as the logo plus the same margin on both sides. With the logo at x 8 and
    // 200 pixels wide, that is 216.
    const int innerWidth = std::max(0, logo_->width() + 2 * logo_->x());
    const int innerHeight = std::max(0, Twips::ToPixels(y));
    setFixedSize(innerWidth, innerHeight);

    okButton_->resize(okButton_->sizeHint());
    const int linkBottom = link_->y() + link_->height();
    // The OK button is right-aligned to that margin, and its bottom is level with the link's
    // bottom.
    okButton_->move(innerWidth - logo_->x() - okButton_->width(), linkBottom - okButton_->height());
}
