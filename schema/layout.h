#pragma once
// The record layout a program is built for: 604 is the current one; 601, 602
// and 603 are the older layouts with which the server builds of those
// versions carry an old shop database forward one step each.
//
// The schema library carries 604 (layout_604.cpp) as a weak definition of
// zvSchemaLayout; a program built for an older layout links its own strong
// one (layout_601.cpp ... layout_603.cpp as object libraries), which wins
// also when the whole library is linked. The value is constant-initialised,
// so the field-list functions can read it while the table descriptors are
// built at program start.
//
// The record structures are the same in every build; only the field lists
// (what is stored, under which name and type) follow the layout. Where an
// older layout stored a value under another name or type, its field list
// maps that stored field onto a member of its own, so code above the schema
// is compiled once for all four builds.
extern const int zvSchemaLayout;

inline int schemaLayout() { return zvSchemaLayout; }
