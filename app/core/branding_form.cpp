/*
 * Keeps one hidden top-level widget whose window icon and logo label hold the edition's pictures,
 * read from compiled-in resources. Get builds it on first use and Unload deletes it. A guarded
 * pointer lets Get and Loaded notice when it is gone.
 */
#include "app/core/branding_form.h"

#include <QLabel>
#include <QPointer>

#include "app/core/branding.h"

namespace {

// The QPointer clears itself when the form is destroyed by any path, so Get builds a new form
// instead of returning a deleted one.
QPointer<BrandingForm>& Instance() {
    static QPointer<BrandingForm> form;
    return form;
}

// The pictures of both editions are built in; the edition picks its own.
QString Picture(const char* name) {
    // For example, the maker edition's logo is ":/branding/maker_logo.png".
    const QString edition = Branding::BrandIsMaker() ? QStringLiteral("maker") : QStringLiteral("wyndle");
    return QStringLiteral(":/branding/") + edition + QLatin1Char('_') + QLatin1String(name) +
           QStringLiteral(".png");
}

}  // namespace

// Outside every namespace: the resource's initialiser is declared where this runs.
static void InitResources() {
    Q_INIT_RESOURCE(branding);
}

BrandingForm::BrandingForm() : QWidget(nullptr) {
    InitResources();
    setObjectName(QStringLiteral("BrandingForm"));
    setWindowTitle(QStringLiteral("Branding Resources"));
    setWindowIcon(QIcon(Picture("icon")));
    logo_ = new QLabel(this);
    logo_->setObjectName(QStringLiteral("Logo"));
    logo_->setPixmap(QPixmap(Picture("logo")));
    logo_->adjustSize();
}

BrandingForm& BrandingForm::Get() {
    if (!Instance()) {
        Instance() = new BrandingForm();
    }
    return *Instance();
}

bool BrandingForm::Loaded() {
    return !Instance().isNull();
}

void BrandingForm::Unload() {
    // Does nothing when no form is loaded, as deleting a null pointer does nothing.
    delete Instance().data();
    Instance() = nullptr;
}

QPixmap BrandingForm::LogoPicture() const {
    return logo_->pixmap();
}

QPixmap BrandingForm::LumetPicture() {
    // Registers the resources itself, since this static may run before any form has been built.
    InitResources();
    return QPixmap(QStringLiteral(":/branding/lumet_controller.png"));
}
