#pragma once
// Wire orders of the sales, seat and payment tables: the sales order and its
// lines, held orders and their lines, deleted lines, seats, their tickets and
// the floor settings, queue tickets, payment methods, sales categories,
// remark presets, option groups, search words, stored-value tiers, points
// rules and take-away messages.
//
// The lines' options (SItem, TItem) never travel inside the line: they
// follow it as a child list (wire_lists.h).
#include "schema/category_code.h"
#include "schema/customer.h"
#include "schema/floor_plan.h"
#include "schema/held_order.h"
#include "schema/payment_method.h"
#include "schema/queue_ticket.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/search_word.h"
#include "link/records/wire_record.h"

const WireOrder& wireOrderOf(const SO*);
const WireOrder& wireOrderOf(const SItem*);
const WireOrder& wireOrderOf(const TO*);
const WireOrder& wireOrderOf(const TItem*);
const WireOrder& wireOrderOf(const SOProductDel*);
const WireOrder& wireOrderOf(const DeskTicket*);
const WireOrder& wireOrderOf(const Desk*);
const WireOrder& wireOrderOf(const FloorPlan*);
const WireOrder& wireOrderOf(const FloorSize*);
const WireOrder& wireOrderOf(const Booking*);
const WireOrder& wireOrderOf(const PaymentMethod*);
const WireOrder& wireOrderOf(const SOCategory*);
const WireOrder& wireOrderOf(const SORemark*);
const WireOrder& wireOrderOf(const OptionCategory*);
const WireOrder& wireOrderOf(const SearchWord*);
const WireOrder& wireOrderOf(const CouponBuy*);
const WireOrder& wireOrderOf(const MarkUse*);
const WireOrder& wireOrderOf(const OutMsg*);
