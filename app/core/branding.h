#pragma once

// The edition constants, fixed when the program is built.
//
// The same declarations serve every edition; the values come from the edition library a program
// links: qv_branding (this edition: Pellmark's Wyndle) or qv_branding_maker (the maker's own edition,
// with the Lumet, built for tests).

#include <QString>

namespace Branding {

extern const QString MakerName;
extern const QString BrandName;
extern const QString ManufacturerID;  // exactly two characters
extern const QString ProductName;
extern const QString BrandURL;        // http or https only
extern const QString DefaultClass;

// Message boxes given no title of their own show this.
extern const QString ProgramTitle;

// The program's version resource: its company and version (the product is ProductName).
extern const QString CompanyName;
extern const QString ProgramVersion;  // "1.0.0.502"
// Gives the application object the version resource's product, version and company. Nothing shows
// them.
void ApplyVersionResource();

// "Software\<BrandName>\<ProductName>"
QString SettingsKey();
// "<ProductName>.Application"
QString InstanceProperty();
// The program file's name (Linux drops ".exe").
QString ProgramFileName();
// True when the brand is the maker itself.
bool BrandIsMaker();

}  // namespace Branding
