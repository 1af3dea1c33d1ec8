#pragma once
// Wire orders of the customer, staff, branch and setup tables: customers and
// their categories, employees and their messages, branches, printed-document
// layouts, the shop-wide options, the back-office menu switches, the surname
// list and the five levels of the delivery address book.
//
// Passwords and service credentials travel as empty texts (wireSecret):
// Employee.password, Customer.password and SystemOption's service account
// (`id`) and `password`.
#include "schema/address_book.h"
#include "schema/branch.h"
#include "schema/category_code.h"
#include "schema/customer.h"
#include "schema/employee.h"
#include "schema/menu_option.h"
#include "schema/receipt_setup.h"
#include "schema/system_option.h"
#include "link/records/wire_record.h"

const WireOrder& wireOrderOf(const Customer*);
const WireOrder& wireOrderOf(const CustomerCategory*);
const WireOrder& wireOrderOf(const Employee*);
const WireOrder& wireOrderOf(const EmpMsg*);
const WireOrder& wireOrderOf(const Branch*);
const WireOrder& wireOrderOf(const ReceiptSetup*);
const WireOrder& wireOrderOf(const SystemOption*);
const WireOrder& wireOrderOf(const MenuOption*);
const WireOrder& wireOrderOf(const Surname*);
const WireOrder& wireOrderOf(const AddressCourt*);
const WireOrder& wireOrderOf(const AddressBuilding*);
const WireOrder& wireOrderOf(const AddressBlock*);
const WireOrder& wireOrderOf(const AddressFloor*);
const WireOrder& wireOrderOf(const AddressRoom*);

// The Employee writer of LOGIN and SELECT (the password goes as "").
inline void writeEmployeeRecord(const Employee& employee, WWWconnection& con) { writeRecord(employee, con); }
