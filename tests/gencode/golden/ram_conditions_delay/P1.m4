include(corvane.m4x)dnl
dnl

processor_(cpu,P1,app,
`<timestamp>')

semaphores_(
  Semaphore_Thread_g0,
  Semaphore_Thread_s0,
  main_d_o_1_empty,
  main_d_o_1_full)

alloc_(int,main_k_v,1)
alloc_(int,main_s_o,1)
alloc_(int,main_s_p,1)
alloc_(int,main_d_buf,1)

alias_(main_d_o,main_d_buf,0,1)

shared_(link,s0)
  semaphoresR_(
    _smain_d_o_2_empty,
    _smain_d_o_2_full)

  allocR_(int,_smain_d_o,1)
endshared_

thread_(link,g0,P2,P1)
  loadDnto_(P2,)
  loop_
  endloop_
  saveFrom_(P2,)
endthread_

thread_(link,s0,P2,P1)
    PreR1_(_smain_d_o_2_empty)
  loop_
    Suc1_(main_d_o_1_full)
    SucR1_(_smain_d_o_2_empty)
    write_(main_d_o,_smain_d_o)
    Pre0_(main_d_o_1_empty)
    PreR1_(_smain_d_o_2_full)
  endloop_
  endthread_
main_
  spawn_thread_(g0)
  spawn_thread_(s0)
  Pre0_(main_d_o_1_empty)
  loop_
    k(main_k_v)
    s(main_s_o,main_s_p)
    x(main_k_v,1,main_s_o)
    if_(main_k_v,1)
      y()
    endif_
    Suc0_(main_d_o_1_empty)
    d(main_d_o,main_d_buf)
    Pre1_(main_d_o_1_full)
  endloop_
  wait_endthread_(Semaphore_Thread_g0)
  wait_endthread_(Semaphore_Thread_s0)
endmain_
endprocessor_
