-- @name SysLoadParams.par_Load_ParamControl
-- @db common
-- @run query
SELECT * FROM vcSysParmControl WITH (NOLOCK) 
 WHERE [Suite] = 'VELTRIX'
 ORDER BY [ParmType], [ModCode], [ParmNo]

-- @name SysLoadParams.par_LoadParam_CO
-- @db company
-- @run query
SELECT [ParamNo], [ParamName], [ParamValue] FROM SYSParameter WITH (NOLOCK) 
 WHERE [CO] = '01'
 AND [Branch] = ''
 AND [ModCode] = ''
 AND [UserCode] = ''
 ORDER BY [ParamNo]

-- @name SysLoadParams.par_LoadParam_Branch
-- @db company
-- @run query
SELECT [ParamNo], [ParamName], [ParamValue] FROM SYSParameter WITH (NOLOCK) 
 WHERE [CO] = '01'
 AND [Branch] = '001'
 AND [ModCode] = ''
 AND [UserCode] = ''
 ORDER BY [ParamNo]

-- @name SysLoadParams.par_LoadParam_UserGroup
-- @db company
-- @run query
SELECT * FROM SYSGrpParam WITH (NOLOCK) 
 WHERE [CO] = '01'
 AND [UserGroup] = 'WEB'
 ORDER BY [ParamNo]

-- @name SysLoadParams.par_LoadParam_Module
-- @db company
-- @run query
SELECT [ParamNo], [ParamName], [ParamValue] FROM SYSParameter WITH (NOLOCK) 
 WHERE [CO] = '01'
 AND [Branch] = '001'
 AND [ModCode] = 'POS'
 AND [UserCode] = ''
 ORDER BY [ParamNo]

-- @name SysLoadParams.par_LoadVATRates
-- @db company
-- @run query
SELECT * FROM SysTax WITH (NOLOCK) 
 ORDER BY [SeqNo]

-- @name SysLoadAccess.acc_LoadAccessGrid
-- @db common
-- @run query
SELECT * FROM vcSysAccess WITH (NOLOCK) 
 WHERE [Suite] = 'VELTRIX'
 ORDER BY [ModCode], [AccessNo]

-- @name SysLoadAccess.acc_LoadGroupAccess
-- @db company
-- @run query
SELECT [AccessNo], [Options] FROM SYSGrpAccess WITH (NOLOCK) 
 WHERE [CO] = '01'
 AND [UserGroup] = 'WEB'
 AND [ModCode] = 'KWP'
 ORDER BY [AccessNo]

-- @name SysLoadAccess.acc_LoadAccess
-- @db company
-- @run query
SELECT [AccessNo], [Options] FROM SYSUserAccess WITH (NOLOCK) 
 WHERE [CO] = '01'
 AND [Branch] = '001'
 AND [UserCode] = 'KWPUSER'
 AND [ModCode] = 'KWP'
 ORDER BY [AccessNo]

-- @name SysLoadAccess.acc_Load_RepAccess.1
-- @db company
-- @run query
SELECT * FROM SysRepAccessLevel WITH (NOLOCK) 
 ORDER BY [AccessLevel]

-- @name SysLoadAccess.acc_Load_RepAccess.2
-- @db company
-- @run query
SELECT * FROM SYSGrpRepAccess WITH (NOLOCK) 
 WHERE [UserGroup] = 'WEB'
 ORDER BY [AccessLevel]

-- @name SysLoadAccess.acc_Load_RepAccess.3
-- @db company
-- @run query
SELECT * FROM SYSUserRepAccess WITH (NOLOCK) 
 WHERE [CO] = '01'
 AND [Branch] = '001'
 AND [UserCode] = 'KWPUSER'
 ORDER BY [AccessLevel]

-- @name TfrmCMN900.LoadSuperAccess.1
-- @db company
-- @run query
SELECT [Options] FROM SYSGrpAccess WITH (NOLOCK) 
 WHERE [CO] = '01'
 AND [UserGroup] = 'SUPER'
 AND [ModCode] = 'KWP'
 AND [AccessNo] = '5'

-- @name TfrmCMN900.LoadSuperAccess.2
-- @db company
-- @run query
SELECT [Options] FROM SYSUserAccess WITH (NOLOCK) 
 WHERE [CO] = '01'
 AND [Branch] = '001'
 AND [UserCode] = 'SUPER01'
 AND [ModCode] = 'KWP'
 AND [AccessNo] = '5'

-- @name TfrmCMN901.btnOKClick
-- @db company
-- @run query
SELECT UserCode, UserPswd, UserGroup FROM SysUser WITH (NOLOCK)  WHERE UserCode = 'SUPER02'
