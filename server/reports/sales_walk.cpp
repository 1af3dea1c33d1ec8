/*
 * Turns a fixed list of order ids into parts, each part a set of consecutive batches read either
 * by helper threads or one order at a time on the calling thread. Two slots of batches take turns:
 * while the caller works on the part from one, the helpers fill the other, and next() joins that
 * one before handing it out. A mutex guards the jobs, the round number and the count of busy
 * helpers; the batch buffers need no lock, because a slot is touched by one side at a time. The
 * snapshot moves on only inside next(), with no round running. Once a second state has been read,
 * the walk stays on the calling thread to its end.
 */
#include "server/reports/sales_walk.h"

#include "server/reports/report_runs.h"

#include <algorithm>
#include <system_error>

namespace sales_walk {

namespace {

// Records fetched ahead, as walkFixed does.
constexpr std::size_t ahead = 16;

// Null for an id that is not live or whose stored bytes do not fit the table's shape. The table
// itself is proved only when asked, ahead of the other checks.
const char* soundRecord(dbDatabase& db, dbTableDescriptor& table, oid_t oid, bool proved) {
  if (proved && !db.isRecordOf(&table, oid)) return nullptr;
  const char* stored = reinterpret_cast<const char*>(db.liveRecord(oid));
  if (stored == nullptr || !dbFieldDescriptor::storedRecordIsSound(&table, stored)) return nullptr;
  return stored;
}

}  // namespace

// Two passes: the orders are unpacked and their lines counted first, so that all lines can go into
// one buffer sized once. With orders of 3 lines, absent, and 2 lines, lineStart_ becomes 0, 3, 3
// and total 5. An absent order keeps its index, and its mark differs from 0, which is a present
// order without lines.
void Batch::read(const oid_t* ids, std::size_t count, bool proved) {
  count_ = 0;
  dbDatabase* db = SO::dbDescriptor.getDatabase();
  if (db == nullptr) return;
  if (orderCapacity_ < count) {
    orders_.reset(new SO[count]);
    orderCapacity_ = count;
  }
  lineStart_.resize(count);
  lineCount_.resize(count);
  const std::size_t orderBytes = std::min<std::size_t>(SO::dbDescriptor.fixedSize, 512);
  std::size_t total = 0;
  for (std::size_t i = 0; i < count; i++) {
    if (!proved && i + ahead < count) db->prefetchRecord(ids[i + ahead], orderBytes);
    lineStart_[i] = static_cast<std::uint32_t>(total);
    const char* stored = soundRecord(*db, SO::dbDescriptor, ids[i], proved);
    if (stored == nullptr) {
      lineCount_[i] = absent;
      continue;
    }
    dbFieldDescriptor::unpackRecord(SO::dbDescriptor.topFields, reinterpret_cast<char*>(&orders_[i]), stored);
    lineCount_[i] = static_cast<std::uint32_t>(orders_[i].items.length());
    total += lineCount_[i];
  }
  count_ = count;
  // Growing drops the old lines, which is harmless as none of this batch are unpacked yet. Growth
  // is by at least half: from 100, a total of 120 gives 150, and a total of 400 gives 400.
  if (lineCapacity_ < total) {
    const std::size_t capacity = std::max(total, lineCapacity_ + lineCapacity_ / 2);
    lines_.reset(new SItem[capacity]);
    lineCapacity_ = capacity;
  }
  // An order's lines are fetched while the lines of the order before it
  // are read, so that their misses overlap.
  const std::size_t lineBytes = std::min<std::size_t>(SItem::dbDescriptor.fixedSize, 256);
  auto prefetchLines = [&](std::size_t i) {
    if (i >= count || lineCount_[i] == absent) return;
    const dbArray<dbReference<SItem>>& items = orders_[i].items;
    for (std::size_t j = 0; j < items.length(); j++) db->prefetchRecord(items[j].getOid(), lineBytes);
  };
  prefetchLines(0);
  for (std::size_t i = 0; i < count; i++) {
    prefetchLines(i + 1);
    if (lineCount_[i] == absent) continue;
    const dbArray<dbReference<SItem>>& items = orders_[i].items;
    SItem* into = lines_.get() + lineStart_[i];
    for (std::size_t j = 0; j < items.length(); j++) {
      // A line the order holds is read without proving its table
      // (HeldRecords); one that names nothing means a broken database.
      const char* stored = soundRecord(*db, SItem::dbDescriptor, items[j].getOid(), false);
      if (stored == nullptr) dbThrowInternalError();
      dbFieldDescriptor::unpackRecord(SItem::dbDescriptor.topFields, reinterpret_cast<char*>(into + j), stored);
    }
  }
}

FiguresBatch::FiguresBatch()
    : items_(&SO::items), branch_(&SO::branch), cancel_(&SO::cancel), customer_(&SO::customer),
      product_(&SItem::product),
      quantity_(&SItem::quantity), price_(&SItem::price), cost_(&SItem::cost) {}

// Unlike Batch, an order left out leaves no gap. Lines are appended to one flat list, and the
// order is pushed before its lines so that lines_.size() is still its first index: orders of 2 and
// 3 lines get first 0 and 2.
void FiguresBatch::read(const oid_t* ids, std::size_t count, bool proved) {
  orders_.clear();
  lines_.clear();
  dbDatabase* db = SO::dbDescriptor.getDatabase();
  if (db == nullptr) return;
  // Only as far into an order as the fields read (a record need not start
  // on a cache line: one line more); a line whole, as its shape is checked.
  const std::size_t orderBytes = std::max({items_.end(), branch_.end(), cancel_.end(), customer_.end()}) + 63;
  const std::size_t lineBytes = std::min<std::size_t>(SItem::dbDescriptor.fixedSize + 64, 256);
  for (std::size_t i = 0; i < count; i++) {
    // Proved reads come from next() one order at a time, so there is nothing ahead to fetch.
    if (proved) {
      if (!db->isRecordOf(&SO::dbDescriptor, ids[i])) continue;
    } else {
      fetchOrdersAhead(*db, ids, i, count, items_, orderBytes, lineBytes);
    }
    const char* order = storedFields<SO>(ids[i]);
    if (order == nullptr || cancel_(order)) continue;
    const oid_t customer = customer_(order).getOid();
    if (filter.oneCustomer && customer != filter.customer) continue;
    const auto lines = items_.of(order);
    orders_.push_back(
        SoldOrder{branch_(order).getOid(), customer, order, static_cast<std::uint32_t>(lines_.size()), lines.size()});
    for (std::uint32_t l = 0; l < lines.size(); l++) {
      // A line the order holds is read without proving its table; one
      // that names nothing, or a record of another shape (its id given to
      // another record), means a broken database.
      const char* line = soundRecord(*db, SItem::dbDescriptor, lines[l], false);
      if (line == nullptr) dbThrowInternalError();
      lines_.push_back(SoldLineFigures{product_(line).getOid(), quantity_(line), price_(line), cost_(line)});
    }
  }
}

template <class B>
Walk<B>::Walk(SlicedRead& read, std::span<const oid_t> ids, const typename B::Filter& filter)
    : read_(read), ids_(ids), db_(SO::dbDescriptor.getDatabase()) {
  const ReportSlicing& slicing = reportSlicing();
  const std::size_t perReader = std::max<std::size_t>(slicing.ordersPerReader, 1);
  // Helpers pay only for a list longer than one batch, and may run only while the report has read
  // a single state that has a snapshot to share.
  shared_ = db_ != nullptr && slicing.readers > 1 && ids.size() > perReader && read.holds() == 1 &&
            db_->sharedSnapshot() != nullptr;
  helpers_ = shared_ ? static_cast<std::size_t>(slicing.readers) : 1;
  perHelper_ = shared_ ? perReader : 1;
  // Sized and given the filter before any thread starts, and not resized later: jobs and parts
  // hold pointers to these batches.
  for (auto& slot : batches_) {
    slot.resize(helpers_);
    for (B& batch : slot) batch.filter = filter;
  }
  if (!shared_) return;
  // No more helpers than the list has batches for.
  helpers_ = std::min(helpers_, (ids.size() + perHelper_ - 1) / perHelper_);
  jobs_.resize(helpers_);
  threads_.reserve(helpers_);
  try {
    for (std::size_t h = 0; h < helpers_; h++) threads_.emplace_back([this, h] { help(h); });
  } catch (const std::system_error&) {
    // No thread to be had: the helpers started stop, and the report's
    // thread reads alone.
    stop();
    shared_ = false;
    helpers_ = 1;
    perHelper_ = 1;
    return;
  }
  start(0);
}

template <class B>
Walk<B>::~Walk() {
  stop();
}

// A helper in the middle of a read finishes it before it sees the flag, so this can wait for one
// batch per helper.
template <class B>
void Walk<B>::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

template <class B>
void Walk<B>::help(std::size_t helper) {
  // Rounds count from 1, so a helper that reaches the wait after start() has already signalled
  // still sees a new round. None can be skipped, as the next starts only after join() saw every
  // helper finish.
  std::uint64_t seen = 0;
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || round_ != seen; });
      if (stopping_) return;
      seen = round_;
      job = jobs_[helper];
    }
    if (job.count > 0) {
      // The share ends with this block, before busy_ is lowered, so no helper still holds the
      // snapshot when join() returns.
      dbDatabase::dbSnapshotShare share(job.snapshot);
      try {
        job.batch->read(job.ids, job.count, false);
      } catch (...) {
        job.batch->failure = std::current_exception();
      }
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Helpers without a job count down too, since start() sets busy_ to all of them.
      if (--busy_ == 0) done_.notify_one();
    }
  }
}

template <class B>
void Walk<B>::start(std::size_t slot) {
  // Asked for anew each round, as a step may have renewed it.
  dbSnapshot* snapshot = db_->sharedSnapshot();
  Part& part = parts_[slot];
  part.batches.clear();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t h = 0; h < helpers_; h++) {
      const std::size_t count = std::min(perHelper_, ids_.size() - nextId_);
      B* batch = &batches_[slot][h];
      jobs_[h] = Job{snapshot, ids_.data() + nextId_, count, batch};
      nextId_ += count;
      if (count > 0) part.batches.push_back(batch);
    }
    busy_ = helpers_;
    round_++;
  }
  wake_.notify_all();
  started_[slot] = true;
}

template <class B>
void Walk<B>::join(std::size_t slot) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return busy_ == 0; });
  }
  started_[slot] = false;
  // The failure earliest in the list's order is thrown, and the part's other batches are not
  // handed out.
  for (B* batch : parts_[slot].batches) {
    if (batch->failure) {
      std::exception_ptr failure = batch->failure;
      batch->failure = nullptr;
      std::rethrow_exception(failure);
    }
  }
}

// The part returned stays valid until the next call, which may refill its buffers.
template <class B>
const typename Walk<B>::Part* Walk<B>::next() {
  if (stepDue_) {
    // The part handed last is done with: the snapshot may move on now.
    stepDue_ = false;
    read_.step();
    // No part is under way here, so reading on from nextId_ neither loses nor repeats an order.
    if (read_.holds() != 1) {
      shared_ = false;
      perHelper_ = 1;
    } else if (nextId_ < ids_.size()) {
      start(current_);
    }
  }
  if (shared_) {
    const std::size_t slot = current_;
    // With any due step handled above, a slot is left unstarted only when the ids have run out.
    if (!started_[slot]) return nullptr;
    join(slot);
    current_ ^= 1;
    // Under pressure the other slot is not started, so that the step at the next call finds no
    // helper reading.
    if (db_->snapshotPressed()) {
      stepDue_ = true;
    } else if (nextId_ < ids_.size()) {
      start(current_);
    }
    return &parts_[slot];
  }
  // One order at a time on the report's thread, a step before each, as
  // walkFixed reads them.
  if (nextId_ >= ids_.size()) return nullptr;
  read_.step();
  if (read_.holds() == 1 && db_ != nullptr && nextId_ + ahead < ids_.size())
    db_->prefetchRecord(ids_[nextId_ + ahead], std::min<std::size_t>(SO::dbDescriptor.fixedSize, 512));
  B& batch = batches_[0][0];
  batch.read(ids_.data() + nextId_, 1, read_.holds() != 1 || db_ == nullptr);
  nextId_++;
  Part& part = parts_[0];
  part.batches.assign(1, &batch);
  return &part;
}

// The members are defined in this file, so a walk over another batch type needs its own line here.
template class Walk<Batch>;
template class Walk<FiguresBatch>;

void readInRuns(SlicedRead& read, std::size_t runs, bool several, const std::function<void(std::size_t)>& fn) {
  if (!several || reportRunCount(read, runs, 1) == 1) {
    for (std::size_t run = 0; run < runs; run++) {
      // The step may move to another state, so fn must not carry record pointers from one run to
      // the next.
      read.step();
      fn(run);
    }
    return;
  }
  inReportRuns(read, runs, 1, [&](const ReportRun& part) {
    for (std::size_t run = part.begin; run < part.end; run++) fn(run);
  });
}

}  // namespace sales_walk
