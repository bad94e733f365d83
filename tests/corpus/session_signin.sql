-- @name TfrmKWP999.VerifyDatabase
-- @db common
-- @run query
SELECT * FROM vcSettings  WHERE Suite = 'VELTRIX' AND DBHost = 'SQLSVR01\VELTRIX' AND DBDBase = 'VeltrixCO01'

-- @name SysKWP.skwp_LoadDebtorData
-- @db company
-- @run query
SELECT * FROM DEBMaster WHERE CO = '01' AND Branch = '001' AND Account = 'ACC001'

-- @name SysLogIn.sli_GetCompanySettings.1
-- @db common
-- @run query
SELECT * FROM vcSettings WITH (NOLOCK)  WHERE [RecID] = '1'

-- @name SysLogIn.sli_GetCompanySettings.2
-- @db company
-- @run query
SELECT FULLTEXTSERVICEPROPERTY('IsFullTextInstalled') AS Installed

-- @name SysLogIn.sli_VerifyUser.1
-- @db company
-- @run query
SELECT * FROM SysUser WITH (NOLOCK)  WHERE [UserCode] = 'KWPUSER'

-- @name SysLogIn.sli_VerifyUser.2
-- @db company
-- @run query
SELECT * FROM SysUserGroup WITH (NOLOCK)  WHERE [CO] = '01' AND [UserGroup] = 'WEB'

-- @name SysLogIn.sli_VerifyUser.3
-- @db company
-- @run query
SELECT * FROM POSCOFTillMst WITH (NOLOCK)  WHERE [CO] = '01' AND [Branch] = '001' AND [VisUser] = 'KWPUSER'

-- @name SysLogIn.sli_VerifyUserCompany
-- @db company
-- @run query
SELECT * FROM SysUserComp WITH (NOLOCK)  WHERE [UserCode] = 'KWPUSER' AND [CO] = '01' AND [Branch] = '001'

-- @name SysLogIn.sli_LoadCompany
-- @db company
-- @run query
SELECT * FROM SysCompany WITH (NOLOCK)  WHERE [CO] = '01'

-- @name SysLogIn.sli_LoadBranch
-- @db company
-- @run query
SELECT * FROM SysBranch WITH (NOLOCK)  WHERE [CO] = '01' AND [Branch] = '001'

-- @name SysLogIn.sli_GetPeriod
-- @db company
-- @run query
SELECT * FROM SYSAP WITH (NOLOCK)  WHERE [CO] = '01' AND [FromDate] <= '2026/12/17' AND [ToDate] >= '2026/12/17'

-- @name SysLogIn.sli_ActivatePeriods
-- @db company
-- @run batch
UPDATE SYSAP SET [Apactive] = 'Y',[Apopen] = 'Y' WHERE CO = '01' AND AP = '12' ;

-- @name SysLogIn.sli_SharedBranches
-- @db company
-- @run query
SELECT * FROM SysBRShare WITH (NOLOCK)  WHERE [CO] = '01' AND [Branch] = '001'

-- @name SysLogIn.sli_LoadDefaultBank
-- @db company
-- @run query
SELECT * FROM GLGBankMaster WITH (NOLOCK)  WHERE [CO] = '01' AND [BankCode] = 'FNB01'

-- @name SysLogIn.sli_LoadCCYDetails
-- @db company
-- @run query
SELECT * FROM SysCurrencyMst WITH (NOLOCK)  WHERE [CCYCode] = 'ZAR'
