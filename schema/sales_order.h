#pragma once
// The sales order: one record per sale made at a till, its lines in
// `items` (SItem).
#include <cstdint>

#include "engine/datetime.h"
#include "schema/fields.h"

struct Branch;
struct Customer;
struct Employee;
struct PaymentMethod;
struct SItem;
struct SOCategory;

struct SO {
  std::int32_t id = 0;  // sales number; 0 asks the insert rule for the branch's next
  dbDateTime transDate;
  dbReference<Customer> customer;  // null for a walk-in sale
  dbArray<dbReference<SItem>> items;
  dbReference<Employee> employee;  // after cancellation: who cancelled
  dbReference<Branch> branch;
  dbReference<PaymentMethod> payment;  // first payment
  std::int32_t oid = 0;
  bool cancel = false;
  const char* remark = "";
  float ar = 0.0f;         // charged to the customer's account
  float couponUse = 0.0f;  // stored value spent
  float couponDiscount = 0.0f;
  float markUse = 0.0f;         // loyalty points redeemed
  float markDiscount = 0.0f;    // discount for the redeemed points
  float couponBuy = 0.0f;       // paid for stored value bought with the order
  float couponValue = 0.0f;     // stored value that purchase credits
  float pay = 0.0f;             // paid off the customer's balance
  float mark = 0.0f;            // loyalty points earned
  float ex2 = 0.0f;             // tendered with the second payment
  float ex3 = 0.0f;             // tendered with the third payment
  float arReceive = 0.0f;       // collected against the receivable; non-zero freezes the order
  float discountAmount = 0.0f;  // taken off the whole order
  dbReference<SOCategory> soCategory;
  float receive1 = 0.0f;  // taken by each payment (received less change)
  float receive2 = 0.0f;
  float receive3 = 0.0f;
  dbReference<PaymentMethod> payment2;
  dbReference<PaymentMethod> payment3;
  float totalFee = 0.0f;  // service charge amount
  float feeRate = 0.0f;   // service charge rate, percent
  const char* seatNo = "";
  bool posted = false;     // posted to the accounts: frozen
  const char* init = "";   // invoice track
  std::int32_t count = 0;  // invoice number within the track
  std::int8_t personCount = 1;
  bool completed = false;  // table service finished
  dbDateTime startDate = dbDateTime::current();
  std::int8_t version = 0;
  const char* uid = "";  // buyer's business registration number
  bool hasTicket = false;
  const char* tid = "";      // the held order's barcode the sale came from
  const char* visa = "";     // last four digits of the paying card
  const char* heartNo = "";  // donation code of the invoice

  static dbTableDescriptor dbDescriptor;
};
