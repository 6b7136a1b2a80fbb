/*
 * Holds the edition constants, picking brand, manufacturer, product, default class and company by
 * whether QV_EDITION_MAKER is defined at build time. The settings key, instance property and
 * program file name are derived from them. ApplyVersionResource copies product, version and
 * company into the application object.
 */
#include "app/core/branding.h"

#include <QCoreApplication>

#include "app/core/editor_class_names.h"

// QV_EDITION_MAKER selects the maker's own edition; without it this is Pellmark's Wyndle edition.
// QV_BRAND_URL is the brand's web address, an edition setting of the build.

namespace Branding {

const QString MakerName = QStringLiteral("Quorvane Works");
#ifdef QV_EDITION_MAKER
const QString BrandName = QStringLiteral("Quorvane Works");
const QString ManufacturerID = QStringLiteral("QV");
const QString ProductName = QStringLiteral("Lumet");
const QString DefaultClass = EditorClass::kLumet;
// Copied from MakerName, which is defined earlier in this unit and so is already built when this
// one is.
const QString CompanyName = MakerName;
#else
const QString BrandName = QStringLiteral("Pellmark");
const QString ManufacturerID = QStringLiteral("PK");
const QString ProductName = QStringLiteral("Wyndle");
const QString DefaultClass = EditorClass::kWyndle;
const QString CompanyName = QStringLiteral("Pellmark Studios");
#endif
const QString ProgramVersion = QStringLiteral("1.0.0.502");
// QV_BRAND_URL must expand to a string literal, since QStringLiteral accepts nothing else.
const QString BrandURL = QStringLiteral(QV_BRAND_URL);
const QString ProgramTitle = QStringLiteral("Tavrel");

QString SettingsKey() {
    return QStringLiteral("Software\\") + BrandName + QStringLiteral("\\") + ProductName;
}

QString InstanceProperty() {
    return ProductName + QStringLiteral(".Application");
}

QString ProgramFileName() {
    return ProductName;
}

bool BrandIsMaker() {
    // True only where QV_EDITION_MAKER is defined, because the other edition's BrandName differs
    // from MakerName.
    return BrandName == MakerName;
}

void ApplyVersionResource() {
    QCoreApplication::setApplicationName(ProductName);
    QCoreApplication::setApplicationVersion(ProgramVersion);
    QCoreApplication::setOrganizationName(CompanyName);
}

}  // namespace Branding
