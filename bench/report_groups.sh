#!/usr/bin/env bash
# zorvanta-report over every measured report in groups of codes, each group
# against a fresh copy of the same chain: 16 tills selling flat out store
# about 2000 sales a second, 2.2 KB each, and bring a 1M-order chain (1 GB)
# to the 2 GB cap in about four minutes, after which every sale is refused
# and the figures measure a full file, not the reports.
#
#   bench/report_groups.sh CHAIN.jov PORT [BUILD_DIR] [OUT_DIR]
#
# CHAIN.jov is a closed zorvanta-gen database with its version.cfg beside it
# (CHAIN.jov.version.cfg or the folder's version.cfg); PORT is the port it
# was made for (the name of the folder zorvanta-gen filled), and the copies
# are served from work/PORT. Each group's
# report is OUT_DIR/groupN.log (default /tmp/zorvanta-report-groups).
set -euo pipefail
chain=$1
port=$2
bin=$(realpath "${3:-build/rel}")
out=${4:-/tmp/zorvanta-report-groups}
mkdir -p "$out"
out=$(realpath "$out")  # the server writes its log from its own folder
version=$chain.version.cfg
[ -f "$version" ] || version=$(dirname "$chain")/version.cfg
groups=(
  "B_CASH,SO_REPORT,B_SO,B_OPTION,B_SO_CUSTOMER,B_SO_DETAIL,B_SOProductDel,B_PRODUCT"
  "B_PRODUCT_PO,B_PRODUCT_SO,B_PRODUCT_STOCK,SO_PRODUCT,SO_CUSTOMER_PRODUCT,SO_CUSTOMER_PRODUCT_DETAIL"
  "SO_CUSTOMER_COUPON,SO_CUSTOMER_MARK,SO_REPORT_S,EmployeeWork,EmployeeWorkDetail,EmployeeWorkUpdate,SaleIn,SaleInD,B_PAYMENT_DETAIL,B_SO_Product"
  "B_INVOICE,B_SO_BOM,Octopus,SO_COMMISSION"
  "SO_CUSTOMER,SO_CUSTOMER_AR,TURNOVER"
  "SO_A,SO_PAYMENT,SO_Q"
  "SO_P,PO_A,SO_CATEGORY,SO_ANALYSE,SO_START"
  "SO_ANALYSE_BAR,B_NOSALE,SO_Q_ALL"
  "B_PAYMENT,B_EMPLOYEE_PAYMENT,B_TURNOVER,SO_COMMISSION_EMP,B_LACK,B_NOACTION,B_SHIFT,B_PO,B_PO_STOCK,B_LACK_ALL,B_LACK_SALE,Purchase"
  "SO_SUPPLIER,SUPPLIER,STOCK,B_STOCK"
)
folder=work/$port
status=0
for g in "${!groups[@]}"; do
  rm -rf "$folder"
  mkdir -p "$folder"
  cp "$chain" "$folder/$port.jov"
  cp "$version" "$folder/version.cfg"
  (cd "$folder" && exec setsid "$bin/apps/ZorvantaServer" >"$out/server$g.log" 2>&1) &
  server=$!
  listening=no
  for _ in $(seq 1 60); do
    if grep -q "listening on" "$out/server$g.log" 2>/dev/null; then
      listening=yes
      break
    fi
    sleep 1
  done
  if [ $listening = no ]; then
    # Another server on the port would be measured in its place.
    echo "group $g: the server did not start listening (see $out/server$g.log)"
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    status=1
    continue
  fi
  "$bin/bench/zorvanta-report" --server "127.0.0.1:$port" --codes "${groups[$g]}" >"$out/group$g.log" 2>&1 || status=1
  kill "$server" 2>/dev/null || true
  wait "$server" || true
  sed -n '/^report /,$p' "$out/group$g.log"
done
rm -rf "$folder"
exit $status
