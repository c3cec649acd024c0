#pragma once
// The workbook subsystem's entry into the client: registers the reflected
// types it reads by name and adds the Lua registrar that offers Dbase to the
// scripts. Idempotent.
//
// Scripts see:
//   local db = Dbase.New()            -- also New(capacity), New(table) and
//                                     -- New("k1", v1, "k2", v2, ...)
//   db:Set("hp", 10); db:Add("name", "x")
//   db:Get("hp") (nil when absent), db:GetInt("hp"), GetLong, GetFloat, GetDouble, GetBool,
//   GetString, GetDbase (typed reads; a value of another type raises)
//   db:ContainsKey(k), db:Remove(k), db:Clear(), db.Count, db:Keys(),
//   db:Values(), db:ToTable()
// Lua numbers that are whole become 32-bit integers when they fit, else
// 64-bit ones, else doubles; sequences become arrays, other tables maps.
namespace corvid {

class LuaBinder;

void InstallWorkbookModule();
// The registrar itself (tests run it against a state of their own).
void RegisterWorkbookLua(LuaBinder& binder);

}  // namespace corvid
