#pragma once

// The class names by which the link, the editor factory and the shell know each hosted screen: the
// two editors and the shell's own two. Compile-time text, so a static of any unit may be made from
// one whatever the order units start in.

#include <QLatin1StringView>

namespace EditorClass {

inline constexpr QLatin1StringView kLumet{"Tavrel.LumetControl"};
inline constexpr QLatin1StringView kWyndle{"Tavrel.WyndleControl"};
inline constexpr QLatin1StringView kDefault{"Tavrel.DefaultControl"};
inline constexpr QLatin1StringView kProgrammer{"Tavrel.ProgrammerControl"};

}  // namespace EditorClass
