#pragma once

class AdminServices;
class ClientsServices;
class DashboardServices;
class FiadosServices;
class ReportsServices;
class InventoryServices;
class SalesScreenServices;
class SettingsServices;
class ShellServices;
class SuppliersServices;
class UpdateChecker;

// The services objects of the window's screens, handed down from the root to each page.
struct PageServices {
    ShellServices& shell;
    UpdateChecker& updates;
    SalesScreenServices& sales;
    DashboardServices& dashboard;
    FiadosServices& fiados;
    ClientsServices& clients;
    SuppliersServices& suppliers;
    ReportsServices& reports;
    SettingsServices& settings;
    AdminServices& admin;
    InventoryServices& inventory;

    // The program's own.
    static PageServices real();
};
