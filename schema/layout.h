#pragma once
// The record layout a program is built for: 604 is the current one; 601, 602
// and 603 are the older layouts with which the server builds of those
// versions carry an old shop database forward one step each.
//
// Every program links exactly one definition of zvSchemaLayout: the schema
// brings the library zorvanta_layout_default (604, layout_604.cpp), which the
// linker takes only when nothing else defined it; a program built for an
// older layout links its own definition (layout_601.cpp ... layout_603.cpp
// as object libraries), so the default is never pulled in. The
// value is constant-initialised, so the field-list functions can read it
// while the table descriptors are built at program start.
//
// The record structures are the same in every build; only the field lists
// (what is stored, under which name and type) follow the layout. Where an
// older layout stored a value under another name or type, its field list
// maps that stored field onto a member of its own, so code above the schema
// is compiled once for all four builds.
extern const int zvSchemaLayout;

inline int schemaLayout() { return zvSchemaLayout; }

// The layout of this release (the data patch steps run only in its build).
inline constexpr int currentSchemaLayout = 604;
