/*
 * Checks the edition constants in Branding and the names built from them, then checks that
 * applying the version resource fills in the application object's name, version and organization.
 * Which branch runs depends on BrandIsMaker(). Each branch pins that edition's brand, two-letter
 * manufacturer code, product word and default editor class.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/core/branding.h"
#include "app/core/editor_class_names.h"

namespace {

TEST(Branding, EditionConstantsAndWhatIsBuiltFromThem) {
    EXPECT_EQ(Branding::MakerName, QStringLiteral("Quorvane Works"));
    EXPECT_EQ(Branding::ProgramTitle, QStringLiteral("Tavrel"));
    EXPECT_EQ(Branding::ManufacturerID.size(), 2);
    EXPECT_TRUE(Branding::BrandURL.startsWith(QStringLiteral("https://")) ||
                Branding::BrandURL.startsWith(QStringLiteral("http://")));
    if (Branding::BrandIsMaker()) {
        EXPECT_EQ(Branding::BrandName, Branding::MakerName);
        EXPECT_EQ(Branding::ManufacturerID, QStringLiteral("QV"));
        EXPECT_EQ(Branding::ProductName, QStringLiteral("Lumet"));
        EXPECT_EQ(Branding::DefaultClass, EditorClass::kLumet);
    } else {
        EXPECT_EQ(Branding::BrandName, QStringLiteral("Pellmark"));
        EXPECT_EQ(Branding::ManufacturerID, QStringLiteral("PK"));
        EXPECT_EQ(Branding::ProductName, QStringLiteral("Wyndle"));
        EXPECT_EQ(Branding::DefaultClass, EditorClass::kWyndle);
    }
    // Every derived name follows the product word.
    EXPECT_EQ(Branding::SettingsKey(), QStringLiteral("Software\\") + Branding::BrandName +
                                           QStringLiteral("\\") + Branding::ProductName);
    EXPECT_EQ(Branding::InstanceProperty(), Branding::ProductName + QStringLiteral(".Application"));
    EXPECT_EQ(Branding::ProgramFileName(), Branding::ProductName);
}

TEST(Branding, TheVersionResourceGoesOnTheApplicationObject) {
    // ApplyVersionResource must run before the reads below, because they read what it set on
    // QCoreApplication. The expected organization is spelled out here rather than taken from
    // Branding, since in one edition it is not BrandName itself.
    Branding::ApplyVersionResource();
    EXPECT_EQ(QCoreApplication::applicationName(), Branding::ProductName);
    EXPECT_EQ(QCoreApplication::applicationVersion(), QStringLiteral("1.0.0.502"));
    EXPECT_EQ(QCoreApplication::organizationName(), Branding::BrandIsMaker()
                                                        ? QStringLiteral("Quorvane Works")
                                                        : QStringLiteral("Pellmark Studios"));
}

}  // namespace
