#pragma once
// The line totals a goods-received note keeps (PO.lineQuantity,
// lineAmount), filled in at the server's start for the notes that have
// none: notes stored before the totals were kept, or carried in from an
// older record layout. The goods received list then reads no line.

// Sums the lines of every note without kept totals and stores them, in the
// calling thread's transaction (not committed). A line that no longer
// names a record of its table counts for nothing, as the list counted it.
// Nothing happens in a build for an older layout (it keeps no totals).
// Answers the number of notes summed.
int keepGoodsReceivedTotals();
