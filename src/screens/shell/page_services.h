#pragma once

class ClientsServices;
class DashboardServices;
class FiadosServices;
class InventoryServices;
class SalesScreenServices;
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
    InventoryServices& inventory;

    // The program's own.
    static PageServices real();
};
